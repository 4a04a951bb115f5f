// A report's three forms: aligned columns for a terminal, one JSON object, CSV.
#pragma once

#include "records/Report.h"

#include <string>

// A line per group and a total: runs, flashed, failed, cancelled, yield, median
// seconds, commonest failures.
std::string reportTable(const Report& report, const std::string& groupName);
// {"by": ..., "groups": [{...}], "total": {...}}
std::string reportJson(const Report& report, const std::string& groupName);
// A header line and a line per group and the total; RFC 4180 quoting.
std::string reportCsv(const Report& report, const std::string& groupName);
