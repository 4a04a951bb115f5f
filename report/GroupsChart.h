// The page's charts per station and per port: a row per group, its runs stacked by how
// they ended and its yield as a bar of 100 %, the worst yield first.
#pragma once

#include "report/Report.h"

#include <string>
#include <vector>

// So many rows at most: a factory's worst stations and ports, the rest summed in the last.
constexpr std::size_t StationRowsAtMost = 30;
constexpr std::size_t PortRowsAtMost = 60;

// `groups` the worst yield first; `kind` names one ("station") and is the rows' class.
std::string groupsChart(const std::vector<GroupFigures>& groups, const char* kind, const std::string& heading,
                        std::size_t rowsAtMost);
