// A report on run records: per group, how many runs, how they ended, the yield, the
// median time to flash and the commonest failures. Made from sums (RunSums) that the
// database computes where the rows are and files are summed into as they are read;
// both give the same sums for the same runs, so the reports agree to the digit.
#pragma once

#include "records/RunRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class Grouping { Station, Port, Image, Hour, Day, Week, Status, Line, Release };

struct GroupFigures {
    std::string group;  // the station; "station port"; "path sha256-prefix"; "2026-12-12 21:00Z"; the status ...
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

// The failed runs' causes shown at most: a run's status, "unplugged" for one whose module
// left its port mid-run, "-" for one without a status.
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

// The runs over time: every bin (UTC) from the first run's to the last's, those without runs too.
struct TimeBins {
    Grouping bin = Grouping::Hour;   // Hour, Day or Week
    std::int64_t first = 0;          // the first bin's index (timeBinOf)
    std::vector<GroupFigures> bins;

    bool operator==(const TimeBins&) const = default;
};

// What a report's charts show beside its table, from the same runs and the same figures.
struct ReportCharts {
    Report table;                          // by the grouping asked for: the text report
    TimeBins times;
    std::vector<GroupFigures> stations;    // the worst yield first, those without a yield last
    std::vector<GroupFigures> ports;       // "station port", so too
    std::vector<FailurePlaces> failures;   // the commonest statuses of failed runs, the most first
    SecondsHistogram seconds;
    std::optional<std::string> line;       // the production line every run is on, where they all are on one

    bool operator==(const ReportCharts&) const = default;
};

constexpr std::size_t FailureStatusesCharted = 10;
// The time chart's bin, where none is asked for: the finest that keeps the bins of the
// runs' span within these (about two days of hours, three months of days), else weeks.
constexpr std::int64_t HourBinsChosenAtMost = 50;
constexpr std::int64_t DayBinsChosenAtMost = 100;
// A bin asked for by name charts so many at most.
constexpr std::int64_t TimeBinsAtMost = 500;
constexpr std::size_t SecondsBinsAtMost = 30;
// A port is slow whose median time to flash exceeds that of all flashed runs so much.
constexpr double SlowPortFactor = 1.2;

// A run that flashed a module with a release its line withdrew after the run began: a
// line of the list a recall starts from.
struct WithdrawnRun {
    std::string station;
    std::optional<std::string> port;
    std::optional<std::string> adapter;  // its serial number
    std::int64_t time = 0;               // when the run began, milliseconds since 1970 UTC
    std::optional<std::string> line;
    std::string release;                 // as releaseName() names it
    std::string sha256;

    bool operator==(const WithdrawnRun&) const = default;
};

// ---- What a report is made of ----------------------------------------------------

// What a group's figures are made of.
struct GroupSums {
    std::string group;      // named as GroupFigures names it (see the names below)
    std::int64_t bin = 0;   // by the hour, day or week: the bin's index (timeBinOf)
    int runs = 0;
    int flashed = 0;
    int failed = 0;
    int cancelled = 0;
    // Of the flashed runs' seconds, where there are any: the two middle values (the same
    // one for an odd count), the shortest and the longest.
    double lowerMiddle = 0;
    double upperMiddle = 0;
    double shortest = 0;
    double longest = 0;
    // The failed runs' statuses and counts: the most first, equal counts in the bytewise
    // order of their names; at most CommonestFailuresShown.
    std::vector<std::pair<std::string, int>> commonestFailures;
};

struct GroupedSums {
    std::vector<GroupSums> groups;  // in any order
    GroupSums total;
};

// How many failed runs of a port ended with a status.
struct FailureSums {
    std::string status;
    std::string place;  // "station port"
    int runs = 0;
};

// How many flashed runs took a time of one histogram bin, and how many of them ran on a slow port.
struct SecondsBinSums {
    std::int64_t bin = 0;  // secondsBin's
    int runs = 0;
    int slowPortRuns = 0;
};

// When the first and the last run of a report began, milliseconds since 1970 UTC.
struct TimeSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The sums of the runs a report is on, wherever they are. Each run counts once (a run
// in several files as the database stores it, by its id). A source that cannot sum
// (the database gone) throws SumsUnavailable.
class RunSums {
public:
    virtual ~RunSums() = default;
    virtual GroupedSums groups(Grouping grouping) = 0;
    // Of the failed runs: every status and port that occur together, in any order.
    virtual std::vector<FailureSums> failures() = 0;
    // The flashed runs per bin of `width` seconds, in any order, bins without runs left
    // out; `slowPorts` ("station port") sorted.
    virtual std::vector<SecondsBinSums> secondsBins(double width, const std::vector<std::string>& slowPorts) = 0;
    // The production line every run is on, where they all are on one.
    virtual std::optional<std::string> oneLine() = 0;
    // None where there is no run.
    virtual std::optional<TimeSpan> timeSpan() = 0;
};

struct SumsUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Report makeReport(RunSums& sums, Grouping grouping);
// The time chart by `timeBin` (Hour, Day or Week), or by timeBinFor() the runs' span.
ReportCharts makeReportCharts(RunSums& sums, Grouping grouping, std::optional<Grouping> timeBin = {});
// The same of records at hand, summed in memory.
Report makeReport(std::span<const RunRecord> records, Grouping grouping);
ReportCharts makeReportCharts(std::span<const RunRecord> records, Grouping grouping,
                              std::optional<Grouping> timeBin = {});

// The groups' runs and results summed, and the yield of those; no median, no failures
// (neither follows from the groups' figures).
GroupFigures summed(std::span<const GroupFigures> groups, std::string name);

// The names of a grouping's groups: "station port"; "path sha256-prefix" (the image's
// commonest path, the bytewise first of equally common ones); a time bin as
// timeBinName() names it; a run's cause (see failureCause); a production line; "line path sha256-prefix" for a
// release (its line, and its image named as an image is). A missing port, status, line
// or release is "-".
std::string portName(const std::string& station, const std::optional<std::string>& port);
std::string imageName(const std::string& path, const std::string& sha256);
std::string failureCause(const RunRecord& record);
std::string lineName(const std::optional<std::string>& line);
std::string releaseName(const std::optional<std::string>& line, const std::optional<std::string>& release,
                        const std::string& path);
// What the runs of one release on one line share, to group them by: their line, a unit
// separator and the release's SHA-256; "-" for runs of no release.
std::string releaseKey(const std::optional<std::string>& line, const std::optional<std::string>& release);
// Time bins (UTC): an hour, a day, or an ISO week (Monday to Sunday), each counted from
// the one of 1970-01-01 00:00 as 0. `bin` is Grouping::Hour, Day or Week throughout.
bool isTimeBin(Grouping grouping);
std::int64_t timeBinOf(Grouping bin, std::int64_t milliseconds);
// When the bin of that index begins, milliseconds since 1970.
std::int64_t timeBinStart(Grouping bin, std::int64_t index);
std::int64_t timeBinLength(Grouping bin);
// "2026-12-12 21:00Z", "2026-12-12", "2026-W50" (the ISO week's year and number).
std::string timeBinName(Grouping bin, std::int64_t index);
// How many bins the span fills, first to last.
std::int64_t timeBinCount(Grouping bin, const TimeSpan& span);
// The finest bin that charts the span within the bins chosen at most (weeks beyond).
Grouping timeBinFor(const TimeSpan& span);
// The histogram bin of a flashed run's seconds, bins being `width` seconds wide:
// floor(seconds / width + SecondsBinEdgeAllowance).
std::int64_t secondsBin(double seconds, double width);
// Keeps a time on a bin's edge in the bin that begins there, whatever the division rounds.
constexpr double SecondsBinEdgeAllowance = 1e-9;
