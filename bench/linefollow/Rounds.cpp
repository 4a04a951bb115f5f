#include "bench/linefollow/Rounds.h"

#include "bench/linefollow/Stations.h"
#include "bench/linefollow/Waits.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace linefollow {
namespace {

// Seconds on each station's plug clock, which starts with its process. A module waiting:
// one a round, plugged in once the stations have started and heard of the withdrawal,
// pulled once the release came and its run of one page (2.5 s) ended.
constexpr double FirstWaitingPlug = 4.0;
constexpr double WaitingRound = 6.0;
constexpr double WaitingHeld = 5.0;
// Modules flowing: a run of 2.5 s fits in the time a port holds its module.
constexpr double FirstFlowPlug = 1.0;
constexpr double FlowHeld = 2 * PlugEvery - 0.5;
constexpr double FlowRound = 8.0;  // modules enough for a round: the release's first run and its end

// A module's entry in a station's T728K_SIM_DEVICES.
std::string module(const std::string& serial, const std::string& port, double plugAt, double unplugAt)
{
    char entry[128];
    std::snprintf(entry, sizeof entry, "Zelkoran PortLink:%s:port=%s:plug-at=%.3f:unplug-at=%.3f", serial.c_str(),
                  port.c_str(), plugAt, unplugAt);
    return entry;
}

std::string serial(char kind, int station, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d%03d", kind, station, number);
    return text;
}

}  // namespace

std::vector<double> moduleWaiting(const Programs& programs, const PostgresCluster& cluster, Desk& desk,
                                  std::string inForce, int rounds)
{
    Fleet fleet(programs, cluster, [rounds](int station) {
        std::string devices;
        for (int round = 0; round < rounds; ++round) {
            const double plugAt = FirstWaitingPlug + round * WaitingRound;
            devices += (round ? "," : "") + module(serial('W', station, round), "1-2.1", plugAt, plugAt + WaitingHeld);
        }
        return devices;
    });
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        const double plugAt = FirstWaitingPlug + round * WaitingRound;
        desk.withdraw(inForce);
        fleet.eachSaid("line " + Line + ": no release in force", round + 1);
        if (now() > fleet.plugClockBefore(plugAt))
            throw std::runtime_error("round " + std::to_string(round + 1) +
                                     ": the withdrawal reached the stations after their modules were plugged in");
        sleepUntil(fleet.plugClockPassed(plugAt));
        const Released release = desk.release();
        for (int number = 1; number <= Stations; ++number) {
            const Station& station = *fleet.stations[number - 1];
            const std::string waiting = serial('W', number, round);
            Run run{};
            waitFor(station.name + " ran its module " + waiting, [&] {
                const std::vector<Run> ended = station.runs();
                const auto found = std::ranges::find(ended, waiting, &Run::serial);
                if (found != ended.end())
                    run = *found;
                return found != ended.end();
            });
            if (run.release != release.sha256)
                throw std::runtime_error(station.name + " flashed " + waiting + " with release " + run.release +
                                         ", not the one released for it");
            seconds.push_back(run.started - release.returnedAt);
        }
        inForce = release.sha256;
    }
    return seconds;
}

Flow modulesFlowing(const Programs& programs, const PostgresCluster& cluster, Desk& desk, int rounds)
{
    const double firstAdd = FirstFlowPlug + 2 * PlugEvery;  // a couple of modules through
    const double lastPlug = firstAdd + rounds * FlowRound;
    Fleet fleet(programs, cluster, [lastPlug](int station) {
        std::string devices;
        // Operators do not move in step: the stations' plug-ins spread over one interval.
        const double outOfStep = PlugEvery * (station - 1) / Stations;
        for (int number = 0; FirstFlowPlug + number * PlugEvery <= lastPlug; ++number) {
            const double plugAt = FirstFlowPlug + outOfStep + number * PlugEvery;
            devices += (number ? "," : "") + module(serial('F', station, number), number % 2 ? "1-2.2" : "1-2.1",
                                                    plugAt, plugAt + FlowHeld);
        }
        return devices;
    });
    sleepUntil(fleet.plugClockPassed(firstAdd));
    Flow flow;
    for (int round = 0; round < rounds; ++round) {
        const Released release = desk.release();
        for (const auto& station : fleet.stations) {
            std::vector<Run> ended;
            const auto released = [&](const Run& run) { return run.release == release.sha256; };
            waitFor(station->name + " ran a module with round " + std::to_string(round + 1) + "'s release", [&] {
                ended = station->runs();
                return std::ranges::any_of(ended, released);
            });
            // Every run takes as long: one started before the first with the release has ended by now.
            std::ranges::sort(ended, {}, &Run::started);
            const double first = std::ranges::find_if(ended, released)->started;
            flow.seconds.push_back(first - release.returnedAt);
            flow.oldAfterAdd += static_cast<int>(std::ranges::count_if(ended, [&](const Run& run) {
                return run.started > release.returnedAt && run.started < first;
            }));
        }
    }
    return flow;
}

}  // namespace linefollow
