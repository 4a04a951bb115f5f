// The runs table as a test reads it back from its PostgreSQL cluster.
#pragma once

#include "tests/support/PostgresCluster.h"

#include <nlohmann/json.hpp>
#include <string>

// The row of `id` in the shape of a JSON line, each column read as the server shows
// it; the number of rows where there is not exactly one.
nlohmann::json storedLine(const PostgresCluster& cluster, const std::string& id);

std::size_t storedRuns(const PostgresCluster& cluster);

// The same while the program may not have created the table yet.
std::size_t storedRunsWhileStarting(const PostgresCluster& cluster);
