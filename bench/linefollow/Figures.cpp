#include "bench/linefollow/Figures.h"

#include "bench/linefollow/Stations.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace linefollow {
namespace {

constexpr double GoalSeconds = 2.0;

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

bool printFigures(const std::vector<double>& waiting, const Flow& flowing, int rounds)
{
    const double flowGoal = GoalSeconds + PlugEvery;
    const bool waitingMet = std::ranges::max(waiting) <= GoalSeconds;
    const bool flowingMet = std::ranges::max(flowing.seconds) <= flowGoal;
    std::printf("a line's release reaching %d stations (t728k-flash --watch --line, 1-page modules paced in real "
                "time), %d round%s each:\nfrom t728k-release add returning to each station's next run start\n",
                Stations, rounds, rounds == 1 ? "" : "s");
    std::printf("  %-40s median %.3f s, worst %.3f s (goal: at most %.0f s)%s\n", "a module waiting (no release in force)",
                median(waiting), std::ranges::max(waiting), GoalSeconds, waitingMet ? "" : "  <- goal missed");
    const std::string flowName = "a module plugged every " + std::to_string(static_cast<int>(PlugEvery)) + " s";
    std::printf("  %-40s median %.3f s, worst %.3f s (goal: at most %.0f s + one module, %.0f s)%s\n", flowName.c_str(),
                median(flowing.seconds), std::ranges::max(flowing.seconds), GoalSeconds, flowGoal,
                flowingMet ? "" : "  <- goal missed");
    std::printf("    runs started after the add, still with the release before: %d\n", flowing.oldAfterAdd);
    return waitingMet && flowingMet;
}

}  // namespace linefollow
