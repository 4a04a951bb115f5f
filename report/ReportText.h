// A report's three forms: aligned columns for a terminal, one JSON object, CSV.
#pragma once

#include "records/Report.h"

#include <string>

// A line per group and a total: runs, flashed, failed, cancelled, yield, median
// seconds, commonest failures; control characters in the stations' texts shown escaped.
std::string reportTable(const Report& report, const std::string& groupName);
// {"by": ..., "groups": [{...}], "total": {...}}; the stations' texts exactly as stored.
std::string reportJson(const Report& report, const std::string& groupName);
// A header line and a line per group and the total; RFC 4180 quoting. A text of the
// stations that a spreadsheet would run as a formula ("=...", "+", "-", "@") begins with "'".
std::string reportCsv(const Report& report, const std::string& groupName);
