// One USB port of the station as a small state machine (drawn in station/Station.h),
// moved on by the listing, a run's start and its end. Guarded by the station's lock.
#pragma once

#include "releases/LineImage.h"
#include "runs/AdapterRun.h"
#include "runs/RunImage.h"
#include "runs/RunResult.h"
#include "station/PortListing.h"
#include "station/StationView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct Port {
    ListedPort listed;  // the adapter there now, or the last one
    bool present = false;
    PortState state = PortState::Empty;
    bool unplugged = false;
    std::optional<RunResult> last;
    PortCounts counts;
    std::shared_ptr<const RunImage> image;  // the image of the run under way, or of the last one
    std::unique_ptr<AdapterRun> run;  // the run under way, or the last one: its progress stays readable
    // The last run flashed a release its line withdrew after the run began.
    bool withdrawn = false;
    std::jthread thread;
    // The module plugged in now, as the station's scans named it; its runs carry it.
    ModuleScan scan;
    ScanWait scanWait = ScanWait::None;
    bool picked = false;  // clicked while waiting for a scan: takes the next one
    std::string earlier;  // where and when the module was flashed before, while it waits for its second scan
    bool fresh = false;   // a new adapter that the station's scans have not had a look at yet
    unsigned plugs = 0;   // adapters seen on it: an answer about one module never lands on the next

    // An adapter, no run under way and no scan awaited: the operator may start one.
    bool startable() const;
    // Waiting, and nothing to wait for: a run may start.
    bool ready() const { return state == PortState::Waiting && scanWait == ScanWait::None; }
    // The module's serial and all the scans said of it, as on a new plug.
    void forgetModule();
    // The run's result, shown until the adapter goes or a run starts again.
    void ended(const RunResult& result);
    // Marks the module the port shows (the last run's, ended) as flashed with a release that one
    // of `withdrawals` withdrew after its run began: true where it was not marked before.
    bool markWithdrawn(std::span<const LineWithdrawal> withdrawals);
    PortView view(const std::string& path) const;
};

// By path; a node stays put while its run's thread refers to it.
using Ports = std::map<std::string, Port, std::less<>>;

// Moves every port on by one listing of the adapters on the station's own ports: a new
// adapter waits, a gone one leaves its port empty, a port seen first joins waiting.
void followListing(Ports& ports, const std::vector<ListedPort>& listed);
