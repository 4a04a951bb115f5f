// The line the bench sets up in a throwaway cluster, and the programs that work
// on it: t728k-release at the administrator's desk, t728k-flash at the stations.
#pragma once

#include "tests/support/PostgresCluster.h"

#include <string>
#include <vector>

namespace linefollow {

inline const std::string Line = "bench";
inline const std::string AdminPassword = "admin-secret";
inline const std::string StationPassword = "line-secret";

struct Programs {
    std::string simLibrary;
    std::string release;
    std::string flash;
    std::string runner;  // where given, runs both programs

    // The command that runs `program` (release or flash) with `arguments`.
    std::vector<std::string> command(const std::string& program, const std::vector<std::string>& arguments) const;
};

// How `role` reaches the line's database, its password apart.
std::string conninfo(const PostgresCluster& cluster, const std::string& role);

// The roles of the line's administrator (t728k_admin) and of its stations (station).
void createRoles(const PostgresCluster& cluster);

// What the stations may read and write, once t728k-release init has made the tables.
void grantStations(const PostgresCluster& cluster);

}  // namespace linefollow
