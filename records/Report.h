// A report on run records: per group, how many runs, how they ended, the yield, the
// median time to flash and the commonest failures. Computed from the records alone,
// so a report from the database and one from the files of the same runs agree.
#pragma once

#include "records/RunRecord.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

enum class Grouping { Station, Port, Image, Hour, Status };

struct GroupFigures {
    std::string group;  // the station; "station port"; "path sha256-prefix"; "2026-12-12 21:00Z"; the status
    int runs = 0;
    int flashed = 0;
    int failed = 0;
    int cancelled = 0;
    std::optional<double> yield;          // flashed of flashed and failed; none when neither
    std::optional<double> medianSeconds;  // of the flashed runs
    std::vector<std::pair<std::string, int>> commonestFailures;  // status and count, at most three

    bool operator==(const GroupFigures&) const = default;
};

struct Report {
    std::vector<GroupFigures> groups;  // in the order of their names
    GroupFigures total;

    bool operator==(const Report&) const = default;
};

// Each run counted once: a run (by its id) in several files counts as the database stores it.
Report makeReport(std::span<const RunRecord> records, Grouping grouping);

// The failed runs' statuses shown at most; a run without a status counts as "-".
constexpr std::size_t CommonestFailuresShown = 3;
