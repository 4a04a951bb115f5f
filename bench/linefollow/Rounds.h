// The release rounds the bench drives on a new set of stations each, and what each
// round measures: from `t728k-release add` returning to each station's next run
// with the new image starting (a run's record gives its start as "time").
#pragma once

#include "bench/linefollow/Desk.h"
#include "bench/linefollow/LineSetup.h"
#include "tests/support/PostgresCluster.h"

#include <string>
#include <vector>

namespace linefollow {

// Where the modules flow, one is plugged in on each station this often (seconds).
inline constexpr double PlugEvery = 2.0;

// A module waiting, each round: the release in force (`inForce`) withdrawn, a module
// plugged in on each station, a new release half a second later: the release's way
// alone. Over the stations and rounds.
std::vector<double> moduleWaiting(const Programs& programs, const PostgresCluster& cluster, Desk& desk,
                                  std::string inForce, int rounds);

struct Flow {
    std::vector<double> seconds;  // from the add returning to each station's first run with it
    int oldAfterAdd = 0;          // runs started after the add with the release before
};

// Modules flowing: on each station a module plugged in every PlugEvery seconds (two
// ports taking turns, the stations out of step with each other), each round a new
// release replacing the one before: the wait for the next module counts too.
Flow modulesFlowing(const Programs& programs, const PostgresCluster& cluster, Desk& desk, int rounds);

}  // namespace linefollow
