// What t728k-report's command line asks for.
#pragma once

#include "report/Report.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class ReportFormat { Table, Json, Csv, Html };

struct ReportOptions {
    std::optional<std::string> db;   // --db or T728K_DB: the database's connection string
    std::vector<std::string> logs;   // --log: JSON-lines files, read instead of the database
    std::vector<std::string> imports;  // --import: JSON-lines files whose runs go into the database
    std::optional<std::int64_t> since;  // milliseconds since 1970 UTC, inclusive
    std::optional<std::int64_t> until;  // exclusive
    Grouping by = Grouping::Station;
    std::optional<Grouping> timeBin;  // --bin: the time chart's, instead of the one its span chooses
    ReportFormat format = ReportFormat::Table;
    // --withdrawn: the runs that flashed a release their line withdrew later, instead of the sums
    bool withdrawn = false;
    std::string htmlFile;  // --html: where the page goes
};

// Help, version or a usage error: what to print, where, and the exit status.
struct ReportExit {
    std::string text;  // ends with a line end
    bool toStandardError = false;
    int status = 0;
};

std::variant<ReportOptions, ReportExit> parseReportCommandLine(int argc, const char* const* argv,
                                                               std::chrono::system_clock::time_point now);

// A usage error where the time chart's bin asked for would chart more than TimeBinsAtMost
// bins over the runs' span.
std::optional<ReportExit> timeBinProblem(Grouping bin, const TimeSpan& span);

// Which runs the options ask for, in words ("since 2026-12-12T22:00:00.000Z, from the
// database"): a report's heading.
std::string rangeText(const ReportOptions& options);

// ISO 8601 ("2026-12-12", "2026-12-12T06:00", "2026-12-12T06:00:00+01:00"; UTC without
// an offset) or a time before `now` ("-30m", "-8h", "-1d", "-2w"): milliseconds since 1970.
std::optional<std::int64_t> parseTimeArgument(const std::string& text, std::chrono::system_clock::time_point now);
