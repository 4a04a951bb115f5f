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

// A failure status, how many failed runs ended with it, and where: "station port" and
// its count, the most first.
struct FailurePlaces {
    std::string status;
    int runs = 0;
    std::vector<std::pair<std::string, int>> places;

    bool operator==(const FailurePlaces&) const = default;
};

struct SecondsBin {
    double from = 0;        // the bin holds the runs of [from, from + the histogram's width)
    int runs = 0;
    int slowPortRuns = 0;   // of them, those of the slow ports

    bool operator==(const SecondsBin&) const = default;
};

// How long the flashed runs took.
struct SecondsHistogram {
    double width = 0;  // of a bin, in seconds: 1, 2 or 5 times a power of ten
    std::vector<SecondsBin> bins;
    std::vector<std::string> slowPorts;  // "station port": a median well above that of all flashed runs

    bool operator==(const SecondsHistogram&) const = default;
};

// What a report's charts show beside its table, from the same runs and the same figures.
struct ReportCharts {
    Report table;                          // by the grouping asked for: the text report
    std::vector<GroupFigures> hours;       // every hour (UTC) from the first run's to the last's, those without runs too
    int runsBeforeHours = 0;               // of runs too long before the last to be charted by the hour
    std::vector<GroupFigures> stations;    // the worst yield first, those without a yield last
    std::vector<GroupFigures> ports;       // "station port", so too
    std::vector<FailurePlaces> failures;   // the commonest statuses of failed runs, the most first
    SecondsHistogram seconds;

    bool operator==(const ReportCharts&) const = default;
};

ReportCharts makeReportCharts(std::span<const RunRecord> records, Grouping grouping);

constexpr std::size_t FailureStatusesCharted = 10;
constexpr std::int64_t HoursChartedAtMost = std::int64_t{31} * 24;
constexpr std::size_t SecondsBinsAtMost = 30;
// A port is slow whose median time to flash exceeds that of all flashed runs so much.
constexpr double SlowPortFactor = 1.2;
