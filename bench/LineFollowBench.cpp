// A line's release reaching its stations: 16 stations, each a t728k-flash --watch --line
// process with a hub of its own (the simulated driver library preloaded, paced in real
// time), follow one line in a throwaway PostgreSQL cluster while its administrator releases
// with t728k-release. Measured: from `t728k-release add` returning to each station's next
// run with the new image starting (a run's record gives its start as "time"), in two ways,
// a few rounds each, a new set of stations for each way:
//   a module waiting: on each station a module plugged in while the line has no release
//     in force (withdrawn), released half a second later: the release's way alone;
//   modules flowing: on each station a module plugged in every 2 s (two ports taking
//     turns, the stations out of step with each other), one release replacing another:
//     the wait for the next module counts too, up to one plug interval.
// Prints the median and the worst over the stations and the rounds against the goal: at
// most 2 s, plus one module where the modules flow.
//
//   line_follow_bench [--runner RUNNER] SIM_LIBRARY RELEASE_PROGRAM FLASH_PROGRAM [ROUNDS]   (default 4)
// With a runner (build-windows/wine-run), both programs run through it: the Windows ones,
// with SIM_LIBRARY usbdriver_sim.dll (bench/SimDriver.h), against the cluster over TCP.
// Its parts are in bench/linefollow/: the stations it starts and watches (Stations.h), the
// administrator's desk (Desk.h), the rounds (Rounds.h) and the figures (Figures.h).
#include "bench/linefollow/Desk.h"
#include "bench/linefollow/Figures.h"
#include "bench/linefollow/LineSetup.h"
#include "bench/linefollow/Rounds.h"
#include "bench/linefollow/Waits.h"
#include "platform/cli/LastResort.h"
#include "tests/support/PostgresCluster.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace linefollow;

int bench(int argc, char** argv)
{
    std::string runner;
    if (argc > 2 && std::string(argv[1]) == "--runner") {
        runner = std::filesystem::absolute(argv[2]).string();
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: line_follow_bench [--runner RUNNER] SIM_LIBRARY RELEASE_PROGRAM FLASH_PROGRAM [ROUNDS]\n");
        return 2;
    }
    const Programs programs{std::filesystem::absolute(argv[1]).string(), std::filesystem::absolute(argv[2]).string(),
                            std::filesystem::absolute(argv[3]).string(), runner};
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 4;
    endWaitsOnInterrupt();

    PostgresCluster cluster;
    createRoles(cluster);
    Desk desk(programs, cluster);
    desk.run({"init"});
    grantStations(cluster);
    // The stations start with a release in force, as on most shifts.
    const std::string first = desk.release().sha256;

    const std::vector<double> waiting = moduleWaiting(programs, cluster, desk, first, rounds);
    const Flow flowing = modulesFlowing(programs, cluster, desk, rounds);
    return printFigures(waiting, flowing, rounds) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("line_follow_bench", 1, [&] { return bench(argc, argv); });
}
