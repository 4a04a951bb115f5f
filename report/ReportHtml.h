// A report as one HTML page that needs nothing else (no script, no font or style from
// elsewhere): the totals, charts of the runs per hour, per station and port, the
// failures and the times to flash, and the text report's table. Opens from a mail or
// a USB stick and prints in black and white: the charts tell their series apart by
// pattern and label, not by colour alone.
#pragma once

#include "report/Report.h"

#include <string>

// `range` says which runs these are. Every text of the stations is escaped, and each
// chart's figures are in its elements' data attributes as well as drawn.
std::string reportHtml(const ReportCharts& charts, Grouping grouping, const std::string& groupName,
                       const std::string& range);
