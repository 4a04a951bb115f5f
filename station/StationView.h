// What a front end draws of the station: each port's state, its counts and the
// shift's totals, with the words a tile or a live line says.
#pragma once

#include "database/RecordShipper.h"
#include "runs/Adapters.h"
#include "runs/Progress.h"
#include "runs/RunImage.h"
#include "runs/RunResult.h"
#include "station/ScanText.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class PortState : uint8_t {
    Empty,    // no adapter on the port (the port had one earlier this shift)
    Waiting,  // an adapter, no run yet: auto start is off, or the station is stopping or finishing
    Running,  // a run on its own thread
    Ended,    // the last run's result, shown until the adapter goes or the operator starts again
};

// Why a Waiting port with a module starts no run yet, where the station takes scans.
enum class ScanWait : uint8_t {
    None,     // nothing: it starts as any port
    Scan,     // scans are required and none names its module yet
    History,  // the module's earlier runs are being looked up
    Rescan,   // the module was flashed with the image before: it starts when scanned again
};

// "empty", "waiting", "running", "ended".
const char* portStateWord(PortState state);

struct PortCounts {
    int flashed = 0;
    int failed = 0;     // unplugged mid-run included
    int cancelled = 0;  // stopped by the operator: in neither of the others, nor in the yield
};

// Flashed over flashed and failed, 0..1; 0 before the first result.
double yieldOf(const PortCounts& counts);

// One port as a front end draws it, copied out under the station's lock.
struct PortView {
    // The port's identity, as the system shows it: its USB path ("1-2.4"), or the
    // adapter's serial number with a driver that cannot list locations.
    std::string path;
    Adapter adapter;  // the adapter there now, or the last one while Empty
    PortState state = PortState::Empty;
    // The run under way, or the last one: phase, gauge, elapsed (frozen once it ended).
    // Connecting until the port's first run.
    ProgressSnapshot progress;
    bool unplugged = false;  // the last run ended because its adapter went mid-run
    // The last run's last status text ("Memory Flashed", "Error No Header") and the
    // text of the box the window would have shown, where one was due.
    std::optional<std::string> status;
    std::optional<std::string> message;
    PortCounts counts;
    // Why a Waiting port starts no run: its line has no release in force.
    std::optional<std::string> held{};
    // The run under way, or the last, sends an image let through that is not its line's release.
    bool unreleased = false;
    // The last run flashed its line's release, which the line has withdrawn since the run began.
    bool withdrawn = false;
    // The serial a scan bound to the module plugged in now, exactly as scanned.
    std::optional<std::string> module{};
    ScanWait scanWait = ScanWait::None;
    bool picked = false;  // clicked while waiting for a scan: the next scan is its module's
    // While it waits for its second scan: "flashed before at 2027-01-05T05:10:00.000Z on station-1, port 1-2.4".
    std::string earlier{};
};

// What a tile or a live line says: "empty", "waiting" (with why it is held, where it
// is: "waiting: line 3 has no release in force", or why it waits for a scan: "waiting:
// scan the module's label"), "connecting", "sending 42 %",
// "verifying 7 %", "flashed", "failed: Error No Header", "unplugged: Error Writing",
// "cancelled".
std::string portStateText(const PortView& port);

struct StationTotals {
    PortCounts counts;
    // Flashed modules per hour since the station started; none until enough time or
    // runs have passed to base a rate on.
    std::optional<double> unitsPerHour;
};

// Flashed modules per hour over the time the station has run, once it has run five
// minutes or ended five runs: a module in the first minute is no rate to show.
std::optional<double> unitsPerHour(const PortCounts& counts, std::chrono::steady_clock::duration running);

// "12 flashed, 1 failed, 2 cancelled, yield 92.3 %, 41.0 units per hour": the cancelled
// runs where any, the yield once a run has flashed or failed, the rate once there is one.
std::string totalsText(const StationTotals& totals);

struct StationView {
    std::vector<PortView> ports;  // every port that has had an adapter this shift, in port order
    StationTotals totals;
    bool autoStart = true;
    bool stopping = false;  // stopAll() or finishRuns() was called: no run starts any more
    std::optional<DatabaseReach> database{};  // none where the runs go to no database
    ScanMode scanMode = ScanMode::Off;
    std::optional<std::string> waitingScan{};  // the scan that waits for the next module plugged in
    // The last word on a scan not taken as scanned (refused, or replaced by the next), until a scan is taken.
    std::optional<std::string> scanNote{};
};

// One ended run, as the front end reports it once.
struct PortResult {
    std::string path;
    RunResult result;
    std::shared_ptr<const RunImage> image{};  // the image the run sent
};
