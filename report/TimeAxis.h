// The labels under a chart over time. The first row marks round times at the finest step
// whose labels leave room for one another (every hour, 2, 3, 6 or 12 hours, every day,
// every Monday, the first of each month or quarter, each year ...); the second names what
// the first leaves out (the day, the month, the year) at the chart's start and where it
// changes, the year only where it changes.
#pragma once

#include "report/Report.h"

#include <cstdint>
#include <string>
#include <vector>

struct TimeLabel {
    double x = 0;  // the label's middle
    int row = 0;   // 0 under the axis, 1 under that
    std::string text;

    bool operator==(const TimeLabel&) const = default;
};

// The room a label takes beside its neighbours: its width and a gap, in the chart's units.
double labelRoom(const std::string& text);

// The labels of the times [start, end] (milliseconds since 1970 UTC) drawn from x `left`
// to `right`, a chart of `bin`s, in the order of their times in each row; no step finer
// than the bin.
std::vector<TimeLabel> timeLabels(std::int64_t start, std::int64_t end, Grouping bin, double left, double right);
