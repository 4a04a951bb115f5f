// The line's stations: each a t728k-flash --watch --line process with a hub of its
// own (the simulated driver library, paced in real time), in a folder of its own,
// watched through what it writes.
#pragma once

#include "bench/linefollow/ChildProcess.h"
#include "bench/linefollow/LineSetup.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/ScratchFolder.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace linefollow {

inline constexpr int Stations = 16;

struct Run {
    std::string serial;
    std::string release;
    double started;  // seconds since 1970
};

// A station of the line: its name, its state folder (the release's copy, the runs'
// spool) and its hub, whose modules `devices` lists (T728K_SIM_DEVICES).
struct Station {
    Station(const Programs& programs, const PostgresCluster& cluster, const std::string& name, const std::string& devices);

    // The runs ended so far, in the order they ended.
    std::vector<Run> runs() const;
    // How many of its lines on standard error start with `text`.
    std::ptrdiff_t said(const std::string& text) const;

    ScratchFolder folder;
    const std::string name;
    const double startedAt;  // as its plug clock reads 0
    Process process;
};

// The line's stations, started together; at the end interrupted together, then reaped.
class Fleet {
public:
    // `devices`: the modules of the station numbered 1 to Stations.
    Fleet(const Programs& programs, const PostgresCluster& cluster, const std::function<std::string(int)>& devices);
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // Waits until every station has said `text` at least `times` times.
    void eachSaid(const std::string& text, std::ptrdiff_t times) const;
    // A moment after every station's plug clock showed `seconds`.
    double plugClockPassed(double seconds) const;
    // Before any station's plug clock shows `seconds`.
    double plugClockBefore(double seconds) const;

    std::vector<std::unique_ptr<Station>> stations;

private:
    std::vector<double> starts() const;
};

}  // namespace linefollow
