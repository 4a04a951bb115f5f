/*
 * Turns sums of runs into the figures of a report and its charts. Whatever the source, the path is
 * the same: records at hand are first added to a RunTally, which is then read through the RunSums
 * interface like any other source. Groups come back in any order, so each consumer sorts them as
 * it needs before figuresOf derives yield and median. The time-bin functions share one index,
 * counted from 1970 in UTC, and the naming functions give groups their labels.
 */
#include "report/Report.h"

#include "report/RunTally.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr std::size_t ShortDigestLength = 12;
constexpr const char* Unknown = "-";
constexpr std::int64_t HourMs = std::int64_t{3600} * 1000;
constexpr std::int64_t DayMs = 24 * HourMs;
constexpr std::int64_t WeekDays = 7;
// 1970-01-01 was a Thursday: the week of index 0 began on the Monday three days before.
constexpr std::int64_t DaysFromMondayToEpoch = 3;
// Also keeps the logarithm in binWidth away from zero when the range is 0.
constexpr double NarrowestBinSeconds = 0.1;
// The histogram spans a fifth of the median at least: times all alike show as a bar
// among empty ones, not as one bar across the chart.
constexpr double NarrowestSpanOfMedian = 0.2;

GroupFigures figuresOf(const GroupSums& sums)
{
    GroupFigures figures{sums.group, sums.runs, sums.flashed, sums.failed, sums.cancelled, {}, {}, sums.commonestFailures};
    // Cancelled runs do not count towards the yield: 8 flashed, 2 failed and 5 cancelled give 0.8.
    // Without a flashed or failed run there is no yield rather than 0.
    if (sums.flashed + sums.failed)
        figures.yield = static_cast<double>(sums.flashed) / (sums.flashed + sums.failed);
    // The middle value, or the mean of the two middle values.
    if (sums.flashed)
        figures.medianSeconds = sums.flashed % 2 ? sums.lowerMiddle : (sums.lowerMiddle + sums.upperMiddle) / 2;
    return figures;
}

// The groups in the order of their names.
Report reportOf(GroupedSums sums)
{
    std::ranges::sort(sums.groups, {}, &GroupSums::group);
    Report report;
    for (const GroupSums& group : sums.groups)
        report.groups.push_back(figuresOf(group));
    sums.total.group = "total";
    report.total = figuresOf(sums.total);
    return report;
}

// The worst yield first, those without one last; equal ones in the order of their names.
std::vector<GroupFigures> worstYieldFirst(std::vector<GroupFigures> groups)
{
    // 2.0 is above the highest yield, 1, so groups without one sort last. The sort must be stable
    // to keep the order by name that reportOf gave.
    std::ranges::stable_sort(groups, {}, [](const GroupFigures& figures) { return figures.yield.value_or(2.0); });
    return groups;
}

// Every bin up to the last run's, the empty ones too.
TimeBins timeBins(GroupedSums sums, Grouping bin)
{
    TimeBins times{bin, 0, {}};
    if (sums.groups.empty())
        return times;
    std::ranges::sort(sums.groups, {}, &GroupSums::bin);
    times.first = sums.groups.front().bin;
    auto group = sums.groups.begin();
    // `group` moves on only when its bin is reached, which needs each group to have a bin of its
    // own. Groups in bins 5 and 8 give four bins, with 6 and 7 empty.
    for (std::int64_t index = times.first; index <= sums.groups.back().bin; ++index) {
        GroupSums empty;
        empty.group = timeBinName(bin, index);
        times.bins.push_back(figuresOf(group->bin == index ? *group++ : empty));
    }
    return times;
}

// The quotient rounded down, for times before 1970 too.
std::int64_t floorDivided(std::int64_t dividend, std::int64_t divisor)
{
    // Division in C++ rounds towards zero: -1 / 24 is 0 with remainder -1, so 1 is taken off to
    // give -1. The divisor must be positive.
    return dividend / divisor - (dividend % divisor < 0 ? 1 : 0);
}

std::chrono::year_month_day dateOf(std::int64_t milliseconds)
{
    return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(floorDivided(milliseconds, DayMs))));
}

std::vector<FailurePlaces> failurePlaces(std::vector<FailureSums> sums)
{
    // Brings equal statuses together, since the loop below compares each sum only with the last
    // failure added. The order by name also decides ties in the stable sorts that follow.
    std::ranges::sort(sums, {}, [](const FailureSums& sum) { return std::tie(sum.status, sum.place); });
    std::vector<FailurePlaces> failures;
    for (const FailureSums& sum : sums) {
        if (failures.empty() || failures.back().status != sum.status)
            failures.push_back({sum.status, 0, {}});
        failures.back().runs += sum.runs;
        failures.back().places.emplace_back(sum.place, sum.runs);
    }
    for (FailurePlaces& failure : failures)
        std::ranges::stable_sort(failure.places, std::greater{}, &std::pair<std::string, int>::second);
    std::ranges::stable_sort(failures, std::greater{}, &FailurePlaces::runs);
    // Cut only after sorting, so the statuses dropped are the rarest.
    if (failures.size() > FailureStatusesCharted)
        failures.resize(FailureStatusesCharted);
    return failures;
}

// 1, 2 or 5 times a power of ten: the narrowest that spreads `range` over SecondsBinsAtMost bins.
double binWidth(double range)
{
    // Divided by one less than the bins allowed, because a span that starts inside a bin reaches
    // into one more. A range of 58 gives 2, taken as it is; a range of 200 gives about 6.9, which
    // passes 5 and becomes 10.
    const double narrowest = std::max(range / (SecondsBinsAtMost - 1), NarrowestBinSeconds);
    const double power = std::pow(10.0, std::floor(std::log10(narrowest)));
    for (const double step : {1.0, 2.0, 5.0})
        if (step * power >= narrowest)
            return step * power;
    return 10 * power;
}

SecondsHistogram secondsHistogram(RunSums& sums, const GroupSums& total, const std::vector<GroupFigures>& ports)
{
    SecondsHistogram histogram;
    // Without a flashed run figuresOf sets no median, and the next step reads it.
    if (!total.flashed)
        return histogram;
    const double median = *figuresOf(total).medianSeconds;
    // With a median of 50 s overall, a port at 60 s is not slow and one at 61 s is.
    for (const GroupFigures& port : ports)
        if (port.medianSeconds && *port.medianSeconds > SlowPortFactor * median)
            histogram.slowPorts.push_back(port.group);
    // The ports arrive by yield, but secondsBins wants these names sorted.
    std::ranges::sort(histogram.slowPorts);

    // The runs in the middle of the span, which starts at 0 at the earliest.
    const double span = std::max(total.longest - total.shortest, NarrowestSpanOfMedian * median);
    const double start = std::max((total.shortest + total.longest - span) / 2, 0.0);
    histogram.width = binWidth(span);
    const std::int64_t first = secondsBin(start, histogram.width);
    for (std::int64_t bin = first; bin <= secondsBin(start + span, histogram.width); ++bin)
        histogram.bins.push_back({static_cast<double>(bin) * histogram.width});
    for (const SecondsBinSums& bin : sums.secondsBins(histogram.width, histogram.slowPorts)) {
        // The source must number its bins as secondsBin does: with `first` at 90, bin 97 is
        // element 7. A bin outside the span makes at() throw.
        SecondsBin& shown = histogram.bins.at(static_cast<std::size_t>(bin.bin - first));
        shown.runs = bin.runs;
        shown.slowPortRuns = bin.slowPortRuns;
    }
    return histogram;
}

RunTally tallyOf(std::span<const RunRecord> records, const std::vector<Grouping>& groupings)
{
    RunTally tally(groupings);
    for (const RunRecord& record : records)
        tally.add(record);
    return tally;
}

}  // namespace

std::string portName(const std::string& station, const std::optional<std::string>& port)
{
    return station + " " + port.value_or(Unknown);
}

std::string imageName(const std::string& path, const std::string& sha256)
{
    return path + " " + sha256.substr(0, ShortDigestLength);
}

bool isTimeBin(Grouping grouping)
{
    return grouping == Grouping::Hour || grouping == Grouping::Day || grouping == Grouping::Week;
}

// Weeks are shifted so that they turn on a Monday: Sunday 1970-01-04 is day 3, (3 + 3) / 7 = 0,
// and the Monday after it is day 4, 7 / 7 = 1.
std::int64_t timeBinOf(Grouping bin, std::int64_t milliseconds)
{
    if (bin == Grouping::Hour)
        return floorDivided(milliseconds, HourMs);
    const std::int64_t day = floorDivided(milliseconds, DayMs);
    return bin == Grouping::Day ? day : floorDivided(day + DaysFromMondayToEpoch, WeekDays);
}

std::int64_t timeBinLength(Grouping bin)
{
    return bin == Grouping::Hour ? HourMs : bin == Grouping::Day ? DayMs : WeekDays * DayMs;
}

// Undoes the shift of timeBinOf: week 1 starts at day 7 - 3 = 4, Monday 1970-01-05.
std::int64_t timeBinStart(Grouping bin, std::int64_t index)
{
    return index * timeBinLength(bin) - (bin == Grouping::Week ? DaysFromMondayToEpoch * DayMs : 0);
}

std::string timeBinName(Grouping bin, std::int64_t index)
{
    const std::int64_t start = timeBinStart(bin, index);
    char text[32];
    if (bin == Grouping::Week) {
        // An ISO week belongs to the year of its Thursday and is numbered from that year's first.
        const auto thursday = dateOf(start + DaysFromMondayToEpoch * DayMs);
        // The week of Monday 2024-12-30 has its Thursday on 2025-01-02, one day into the year: 1 /
        // 7 + 1 names it 2025-W01.
        const auto yearStart = std::chrono::sys_days(thursday.year() / std::chrono::January / 1);
        const auto week = (std::chrono::sys_days(thursday) - yearStart).count() / WeekDays + 1;
        std::snprintf(text, sizeof text, "%04d-W%02d", static_cast<int>(thursday.year()), static_cast<int>(week));
        return text;
    }
    const auto date = dateOf(start);
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    if (bin == Grouping::Day)
        return text;
    // Both quotients round down, so the hour stays within 0 to 23 before 1970 too: hour -1 lies in
    // day -1 and gives -1 + 24 = 23.
    const std::int64_t hour = floorDivided(start, HourMs) - floorDivided(start, DayMs) * 24;
    return text + std::string(hour < 10 ? " 0" : " ") + std::to_string(hour) + ":00Z";
}

std::int64_t timeBinCount(Grouping bin, const TimeSpan& span)
{
    // Counts bins touched, not time passed: runs at 10:59 and 11:01 fill two hours.
    return timeBinOf(bin, span.last) - timeBinOf(bin, span.first) + 1;
}

Grouping timeBinFor(const TimeSpan& span)
{
    if (timeBinCount(Grouping::Hour, span) <= HourBinsChosenAtMost)
        return Grouping::Hour;
    return timeBinCount(Grouping::Day, span) <= DayBinsChosenAtMost ? Grouping::Day : Grouping::Week;
}

GroupFigures summed(std::span<const GroupFigures> groups, std::string name)
{
    GroupSums sums;
    sums.group = std::move(name);
    // The yield comes from the summed counts, not from the groups' yields: 1 flashed of 1 and 0 of
    // 9 give 0.1, not 0.5.
    for (const GroupFigures& group : groups) {
        sums.runs += group.runs;
        sums.flashed += group.flashed;
        sums.failed += group.failed;
        sums.cancelled += group.cancelled;
    }
    GroupFigures figures = figuresOf(sums);
    // The middle values were never summed and are still 0, so figuresOf would report a median of 0
    // seconds wherever a run flashed.
    figures.medianSeconds.reset();
    return figures;
}

std::string failureCause(const RunRecord& record)
{
    // An operator's pull, not the boot loader's failure that it caused.
    if (record.ended)
        return *record.ended;
    return record.status.value_or(Unknown);
}

std::string lineName(const std::optional<std::string>& line)
{
    return line.value_or(Unknown);
}

std::string releaseName(const std::optional<std::string>& line, const std::optional<std::string>& release,
                        const std::string& path)
{
    return release ? lineName(line) + " " + imageName(path, *release) : Unknown;
}

std::string releaseKey(const std::optional<std::string>& line, const std::optional<std::string>& release)
{
    // Holds the whole digest, unlike the name, and no path, so one release run from two paths
    // keeps one key.
    return release ? lineName(line) + "\x1f" + *release : Unknown;
}

std::int64_t secondsBin(double seconds, double width)
{
    // 0.3 / 0.1 comes out just below 3 in floating point; the allowance lifts it into bin 3.
    return static_cast<std::int64_t>(std::floor(seconds / width + SecondsBinEdgeAllowance));
}

Report makeReport(RunSums& sums, Grouping grouping)
{
    return reportOf(sums.groups(grouping));
}

ReportCharts makeReportCharts(RunSums& sums, Grouping grouping, std::optional<Grouping> timeBin)
{
    ReportCharts charts;
    GroupedSums table = sums.groups(grouping);
    // Copied before the table is moved away, for the histogram below.
    const GroupSums total = table.total;
    charts.table = reportOf(std::move(table));
    // Without runs there is no span, and the time chart keeps no bins.
    if (const auto span = sums.timeSpan()) {
        const Grouping bin = timeBin.value_or(timeBinFor(*span));
        charts.times = timeBins(sums.groups(bin), bin);
    }
    charts.stations = worstYieldFirst(reportOf(sums.groups(Grouping::Station)).groups);
    charts.ports = worstYieldFirst(reportOf(sums.groups(Grouping::Port)).groups);
    charts.failures = failurePlaces(sums.failures());
    // Comes after charts.ports, whose medians pick the slow ports.
    charts.seconds = secondsHistogram(sums, total, charts.ports);
    charts.line = sums.oneLine();
    return charts;
}

Report makeReport(std::span<const RunRecord> records, Grouping grouping)
{
    RunTally tally = tallyOf(records, {grouping});
    return makeReport(tally, grouping);
}

ReportCharts makeReportCharts(std::span<const RunRecord> records, Grouping grouping, std::optional<Grouping> timeBin)
{
    // The charts read more groupings than the table's, and timeBinFor can choose the time bin only
    // once the whole span is known, so the tally gets its groupings up front.
    RunTally tally = tallyOf(records, chartedGroupings(grouping));
    return makeReportCharts(tally, grouping, timeBin);
}
