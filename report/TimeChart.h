// The page's chart over time: the runs of each bin (an hour, a day or a week) stacked by
// how they ended, the yield as a line, bins without runs as a hatched gap.
#pragma once

#include "report/Report.h"

#include <string>

// The chart's section, its heading naming the bin; empty where there are no bins.
std::string timeChart(const TimeBins& times);
