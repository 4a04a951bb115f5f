// The station behind its public face, shared by the station's own files only.
#pragma once

#include "database/RunRecords.h"
#include "records/StationDefaults.h"
#include "runs/AdapterRun.h"
#include "station/Errands.h"
#include "station/FileStamp.h"
#include "station/Notices.h"
#include "station/Port.h"
#include "station/Station.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Station::State {
    StationSettings settings;
    uint8_t imageBuffer[ImageBufferSize];
    const std::string station = stationName();  // in every record
    std::optional<FileStamp> imageStamp;  // of the image file read at the start, where it is flashed
    std::string loadedSha256;             // of that file, as read
    bool imageChangeSaid = false;
    std::chrono::steady_clock::time_point began;

    std::atomic<bool> stop{false};
    SharedByRuns shared{stop, nullptr, nullptr};

    mutable std::mutex mutex;  // guards everything below
    std::shared_ptr<const RunImage> image;  // what the next runs send; none while the line holds them
    LineStanding standing;                  // a line's: where the image comes from, or why there is none
    Ports ports;
    bool autoStart = true;
    bool finishing = false;  // finishRuns(): no run starts, those under way go on
    Notices notices;
    bool portlessSaid = false;
    std::vector<PortResult> results;
    std::vector<LineWithdrawal> withdrawals;  // the line's, as its follower told them
    std::optional<std::string> waitingScan;   // for the next module plugged in
    std::optional<std::string> scanNote;      // the last word on a scan not taken
    std::vector<RunRecord> ownFlashes;        // this station's flashed runs of a scanned module, since it started

    // Its shipper tells the notices until it has stopped.
    std::optional<RunRecords> records;
    // Asks the database about modules; it goes before the ports it answers about.
    Errands errands;
    // Last, so that it goes first: it changes the image and tells the notices until it has stopped.
    std::unique_ptr<LineFollower> follower;

    // Under the lock. True while runs may start.
    bool starting() const { return !stop && !finishing; }
    // Under the lock: starting, and there is an image to send.
    bool startable() const { return starting() && image; }
    // Under the lock: the port is Running from now on, so that no one else starts it,
    // until startRuns() gives it its run.
    void claim(Port& port);
    // Under the lock: every Waiting port, claimed.
    std::vector<Port*> claimWaiting();
    // Without the lock: a run on its own thread for each port claimed.
    void startRuns(const std::vector<Port*>& claimed);
    void runEnded(Port& port, RunResult result);
    // From the follower: marks each port whose module was flashed with a release withdrawn since.
    void withdrawn(const std::vector<LineWithdrawal>& told);
    // Under the lock: marks the port where `among` withdrew its last run's release, and says so once.
    void markWithdrawn(Port& port, std::span<const LineWithdrawal> among);

    // Under the lock: binds the waiting scan to the one new module, or has it wait for one.
    void bindFresh();
    // Under the lock: `module` names the module on `port`; its history decides whether it starts.
    void bind(Port& port, std::string module);
    // Under the lock: looks the port's module up in the station's own runs, and in the
    // database's on the errands' thread; the port waits meanwhile.
    void checkHistory(Port& port);
    // Under the lock: the module on `port` was flashed before, as `earlier` says.
    void flashedBefore(Port& port, const RunRecord& earlier);
    // Under the lock: says why a scan is not taken, on the bar and in the notices.
    void refuseScan(std::string why);
    // Under the lock: whether the operator's start may run the port now; a module that
    // a run flashed there waits for its second scan first.
    bool mayStartAgain(Port& port);
    // Under the lock: a scan refused, taken by the port waiting for it, or kept for the next module.
    void takeScan(const ScanRead& read);
    // The run's result names the port's module where the station takes scans; the port's
    // scan stays put while it runs.
    void nameModule(const Port& port, RunResult& result) const;
    // Under the lock: a flashed run of a scanned module, for the next time it is scanned.
    void rememberFlash(const Port& port, const RunResult& result);

    void noticeImageChange();
    void notice(std::string text);
};
