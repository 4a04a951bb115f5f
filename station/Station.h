// A flashing station: a loop over ports, not over runs. Every physical USB port
// on which an accepted adapter appears is a small state machine
//
//     Empty --adapter appears--> Waiting --start (auto or asked)--> Running
//       ^                                                              |
//       +---------- adapter gone <-- Ended (result shown) <-- run ends-+
//
// fed by polls of the driver's listing. A module is flashed once per plug-in: an
// ended port stays Ended while its adapter stays, and only a new adapter on it (or
// the operator's start) runs again. Each run has its own Session on its own thread,
// so a run on one port never delays another.
//
// Every ended run's record goes to the log, or with a database to the spool and on
// from there on a thread of its own (database/RunRecords.h), never delaying a run.
//
// The front ends only draw: they call poll() a few times a second and draw view();
// they show notices() or takeNotices(), and takeResults() once each. No Qt, no terminal here.
#pragma once

#include "database/RunRecords.h"
#include "records/RunRecord.h"
#include "releases/LineImage.h"
#include "runs/FlashImage.h"
#include "runs/PortPatterns.h"
#include "runs/RunImage.h"
#include "station/ScanText.h"
#include "station/StationView.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A few polls a second: a plug-in is noticed well within the reaction a line expects.
inline constexpr std::chrono::milliseconds PollInterval{100};

struct StationSettings {
    std::string imagePath;               // read and checked once, at the start
    std::optional<std::string> logPath{};  // a JSON line per ended run, appended as it ends
    bool autoStart = true;
    // The station's clock for the shift's rate; tests give the simulated adapter's virtual one.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    // A PostgreSQL connection string: every record goes to its runs table too, through
    // the log, or the default spool where there is no log.
    std::optional<std::string> database{};
    // The USB ports the station owns, where several share one computer: an adapter on
    // another port, or on a port the driver does not list, is left to the others.
    PortPatterns ports{};
    // The production line whose release the station flashes, fetched at the start and
    // followed from then on; the image file only where it is that release, or let
    // through as unreleased (and then flashed whatever the line's release).
    std::optional<LineChoice> line{};
    // Scans of the modules' labels: off (the records as they always were), optional, or
    // required; those that do not match the pattern, where there is one, are misreads.
    ScanMode scanMode = ScanMode::Off;
    std::optional<SerialPattern> serialPattern{};
    // The latest run that flashed `module` with the image of `sha256` before, as the
    // database knows it; none where it knows none or cannot be reached. It may take
    // seconds: the station asks it on a thread of its own, never the front end's.
    std::function<std::optional<RunRecord>(const std::string& module, const std::string& sha256)> earlierFlash{};
};

class Station {
public:
    // The image read and checked as the window checks it (the same words), or the line's
    // release fetched (a line with none in force holds every port until one comes), the
    // log opened, the database checked: a station, or what the operator is told, with
    // nothing sent.
    static std::variant<std::unique_ptr<Station>, std::string> open(const StationSettings& settings);

    // Stops every run at its next step and waits until each adapter is released.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Lists the attached adapters once, moves each port's state on, starts runs where
    // auto start is on and there is an image to send, notices the image file changing on
    // disk. From the front end's thread, a few times a second (PollInterval).
    void poll();

    // From any thread.
    StationView view() const;
    // The image the next runs send: a line's release changes it between two modules;
    // nullptr while the line has no release in force.
    std::shared_ptr<const RunImage> image() const;
    // A line's: where the image comes from (the database, or the station's copy), or why
    // there is none.
    LineStanding standing() const;
    // The station's name in its records.
    const std::string& name() const;
    // The USB ports it owns; none: every port.
    const PortPatterns& ports() const;
    // The production line whose releases it flashes, where it has one.
    std::optional<std::string> line() const;

    // Starts a run on the port `path` if it has an adapter and no run. A port waiting for
    // a scan takes the next one instead.
    void start(const std::string& path);
    // Starts a run on every Waiting port.
    void startAll();
    // A scan from any source, cut by a ScanSplitter: refused (and said), or bound to the
    // module waiting for it, or kept for the next module plugged in. From any thread;
    // ignored where the station takes no scans.
    void scan(const ScanRead& read);
    // A front end's word for the operator among the notices, such as a scanner gone; from any thread.
    void tell(std::string notice);

    // On: every port that gets an adapter starts at once (the default).
    void setAutoStart(bool on);
    // Ends every run at its next step and starts none any more; each adapter is released
    // once. Returns at once; poll() goes on reporting the runs as they end.
    void stopAll();
    // Starts no run any more and lets the runs under way finish, as when the results
    // can no longer be shown; stopAll() still cuts them short. Returns at once.
    void finishRuns();
    // True once stopAll() or finishRuns() was called and every run has ended.
    bool stopped() const;

    // Once every run has ended (stopped()): gives the database a few seconds at most
    // for the records it has not stored yet, or until `cutShort` says so; how many are
    // still only in the file comes as a notice.
    void finishRecords(std::chrono::milliseconds limit = LastRunsWait, const RecordShipper::CutShort& cutShort = {});

    // What the operator is told, oldest first: the image's short
    // last page, the image file changing on disk, a driver that cannot list or open by
    // location (and so leaves no adapter on the ports owned), the process that held a port's line when a run could not open it, the
    // database going away and coming back, the records it did not get, a record the
    // disk would not take. A notice said again is one line with its count; only the
    // newest NoticeLimit are kept (station/Notices.h).
    std::vector<std::string> notices() const;
    // The notices new or said again since the last call, as notices() shows them.
    std::vector<std::string> takeNotices();
    // The runs that ended since the last call, in the order they ended.
    std::vector<PortResult> takeResults();

private:
    struct State;
    explicit Station(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};
