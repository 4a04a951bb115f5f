// The page's histogram of the flashed runs' seconds, the slow ports' runs set apart.
#pragma once

#include "report/Report.h"

#include <optional>
#include <string>
#include <vector>

// `ports` are the report's, to name the slow ones with their medians; `median` that of all flashed runs.
std::string secondsChart(const SecondsHistogram& histogram, const std::vector<GroupFigures>& ports,
                         std::optional<double> median);
