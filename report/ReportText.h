// A report's three forms: aligned columns for a terminal, one JSON object, CSV.
#pragma once

#include "report/Report.h"

#include <span>
#include <string>
#include <vector>

// A line per group and a total: runs, flashed, failed, cancelled, yield, median
// seconds, commonest failures; control characters in the stations' texts shown escaped.
std::string reportTable(const Report& report, const std::string& groupName);
// {"by": ..., "groups": [{...}], "total": {...}}; the stations' texts exactly as stored.
std::string reportJson(const Report& report, const std::string& groupName);
// A header line and a line per group and the total; RFC 4180 quoting. A text of the
// stations that a spreadsheet would run as a formula ("=...", "+", "-", "@") begins with "'".
std::string reportCsv(const Report& report, const std::string& groupName);
// The runs flashed with a release withdrawn since, in the same three forms: a line per run
// (station, port, adapter, time, release) under a header; {"withdrawn": [{...}]}; CSV.
std::string withdrawnTable(std::span<const WithdrawnRun> runs);
std::string withdrawnJson(std::span<const WithdrawnRun> runs);
std::string withdrawnCsv(std::span<const WithdrawnRun> runs);
// The table's cells as reportTable shows them, a header, a row per group and the total,
// but the stations' texts exactly as stored: for a form that escapes them its own way.
std::vector<std::vector<std::string>> reportRows(const Report& report, const std::string& groupName);
// "83.3 %", "10.512": a yield and seconds as the table shows them; "" for none.
std::string yieldText(std::optional<double> yield);
std::string secondsText(std::optional<double> seconds);
