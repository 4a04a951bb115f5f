// A module's runs (--module) and the serials never flashed (--unflashed), in the
// report's forms: aligned columns, one JSON object, CSV, and for the runs an HTML page.
// A serial's control characters show escaped in text and HTML, exactly in JSON and CSV.
#pragma once

#include "records/RunRecord.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// A line per run under a header: time, station, port, image, release, result, seconds.
std::string moduleRunsTable(std::span<const RunRecord> runs);
// {"module": ..., "runs": [{...}]}, each run with its fields as the records keep them.
std::string moduleRunsJson(const std::string& module, std::span<const RunRecord> runs);
std::string moduleRunsCsv(std::span<const RunRecord> runs);
// `range` says which runs these are.
std::string moduleRunsHtml(const std::string& module, std::span<const RunRecord> runs, const std::string& range);

// A serial a line; {"image": ..., "unflashed": [...]}; CSV under the header "module".
std::string unflashedTable(const std::vector<std::string>& serials);
std::string unflashedJson(const std::vector<std::string>& serials, const std::optional<std::string>& image);
std::string unflashedCsv(const std::vector<std::string>& serials);
