/*
 * Turns run records into the figures of a report and its charts. Both entry points first drop
 * repeated ids, then pass pointers to the remaining records through keyOf, which decides the
 * group, and figuresOf, which counts one group. Grouping in a std::map leaves the names in order,
 * and the stable sorts that follow rely on this to settle ties. The pointers lead into the
 * caller's records, which must stay in place until the result is made; the result holds copies.
 */
#include "records/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <chrono>
#include <map>
#include <set>

namespace {

constexpr std::size_t ShortDigestLength = 12;
constexpr const char* Unknown = "-";
constexpr std::int64_t HourMs = std::int64_t{3600} * 1000;
constexpr double NarrowestBinSeconds = 0.1;

// "2026-12-12 21:00Z"
std::string hourOf(std::int64_t milliseconds)
{
    const std::chrono::sys_seconds time{std::chrono::seconds(milliseconds / 1000)};
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const auto hour = std::chrono::floor<std::chrono::hours>(time - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:00Z", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(hour.count()));
    return text;
}

// The text two runs must share to fall in one group. The port carries its station's name, since
// two stations can have a port of the same name. failurePlaces and secondsHistogram use this key
// too, so their places match the names of the port groups.
std::string keyOf(const RunRecord& record, Grouping grouping)
{
    switch (grouping) {
    case Grouping::Station: return record.station;
    case Grouping::Port: return record.station + " " + record.port.value_or(Unknown);
    case Grouping::Image: return record.imageSha256;
    case Grouping::Hour: return hourOf(record.time);
    case Grouping::Status: return record.status.value_or(Unknown);
    }
    return {};
}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::ranges::sort(values);
    // An even count has two middle values: 1, 2, 3, 4 gives index 2 and (2 + 3) / 2 = 2.5.
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Cancelled runs count as runs but leave the yield alone: 8 flashed, 2 failed and 5 cancelled make
// 15 runs and a yield of 0.8.
GroupFigures figuresOf(std::string group, const std::vector<const RunRecord*>& records)
{
    GroupFigures figures;
    figures.group = std::move(group);
    std::vector<double> flashedSeconds;
    std::map<std::string, int> failures;
    for (const RunRecord* record : records) {
        ++figures.runs;
        if (record->result == "flashed") {
            ++figures.flashed;
            flashedSeconds.push_back(record->seconds);
        } else if (record->result == "failed") {
            ++figures.failed;
            ++failures[record->status.value_or(Unknown)];
        } else {
            ++figures.cancelled;
        }
    }
    if (figures.flashed + figures.failed)
        figures.yield = static_cast<double>(figures.flashed) / (figures.flashed + figures.failed);
    figures.medianSeconds = median(std::move(flashedSeconds));
    figures.commonestFailures.assign(failures.begin(), failures.end());
    // The most frequent first; equal counts in the order of their names.
    std::ranges::stable_sort(figures.commonestFailures, std::greater{}, &std::pair<std::string, int>::second);
    if (figures.commonestFailures.size() > CommonestFailuresShown)
        figures.commonestFailures.resize(CommonestFailuresShown);
    return figures;
}

// An image by its contents, named by its commonest path (the first in order of equal ones).
std::string imageName(const std::string& sha256, const std::vector<const RunRecord*>& records)
{
    std::map<std::string, int> paths;
    for (const RunRecord* record : records)
        ++paths[record->imagePath];
    // The first of equal maxima is returned, hence the first path by name. The dereference below
    // needs at least one record; reportOf's groups have one, as each is made by adding a run to
    // it.
    const auto commonest = std::ranges::max_element(paths, [](const auto& a, const auto& b) { return a.second < b.second; });
    return commonest->first + " " + sha256.substr(0, ShortDigestLength);
}

using Runs = std::vector<const RunRecord*>;

// Each run once, by its id.
Runs distinctRuns(std::span<const RunRecord> records)
{
    // The views point at the ids in the caller's records; of several records with one id the first
    // stands.
    std::set<std::string_view> seen;
    Runs runs;
    for (const RunRecord& record : records)
        if (seen.insert(record.id).second)
            runs.push_back(&record);
    return runs;
}

Report reportOf(const Runs& runs, Grouping grouping)
{
    std::map<std::string, Runs> groups;
    for (const RunRecord* record : runs)
        groups[keyOf(*record, grouping)].push_back(record);
    Report report;
    for (const auto& [key, members] : groups)
        report.groups.push_back(figuresOf(grouping == Grouping::Image ? imageName(key, members) : key, members));
    // The groups came out in the order of their full digests, so under their new names they are
    // sorted again.
    if (grouping == Grouping::Image)
        std::ranges::sort(report.groups, {}, &GroupFigures::group);
    report.total = figuresOf("total", runs);
    return report;
}

// The worst yield first, those without one last; equal ones in the order of their names.
std::vector<GroupFigures> worstYieldFirst(std::vector<GroupFigures> groups)
{
    // 2.0 lies above the highest possible yield of 1, which puts the groups without one last.
    std::ranges::stable_sort(groups, {}, [](const GroupFigures& figures) { return figures.yield.value_or(2.0); });
    return groups;
}

std::int64_t hourIndex(std::int64_t milliseconds)
{
    // Division rounds toward zero, so a time before 1970 with a remainder needs one less: -1 ms
    // gives 0 - 1 = -1, while -3600000 ms is exactly -1.
    return milliseconds / HourMs - (milliseconds % HourMs < 0 ? 1 : 0);
}

// Every hour up to the last run's, the empty ones too, at most HoursChartedAtMost of them.
void chartHours(const Runs& runs, ReportCharts& charts)
{
    std::map<std::int64_t, Runs> hours;
    for (const RunRecord* record : runs)
        hours[hourIndex(record->time)].push_back(record);
    if (hours.empty())
        return;
    const std::int64_t last = hours.rbegin()->first;
    // Counted back from the last run: with at most 744 hours and a last hour of 1000, the chart
    // begins at 257 or later. One run with a very old time thus cannot stretch it without limit.
    const std::int64_t first = std::max(hours.begin()->first, last - HoursChartedAtMost + 1);
    for (const auto& [hour, members] : hours)
        if (hour < first)
            charts.runsBeforeHours += static_cast<int>(members.size());
    for (std::int64_t hour = first; hour <= last; ++hour) {
        const auto found = hours.find(hour);
        charts.hours.push_back(figuresOf(hourOf(hour * HourMs), found == hours.end() ? Runs{} : found->second));
    }
}

std::vector<FailurePlaces> failurePlaces(const Runs& runs)
{
    std::map<std::string, std::map<std::string, int>> places;
    for (const RunRecord* record : runs)
        if (record->result == "failed")
            ++places[record->status.value_or(Unknown)][keyOf(*record, Grouping::Port)];
    std::vector<FailurePlaces> failures;
    for (const auto& [status, counts] : places) {
        FailurePlaces failure{status, 0, {counts.begin(), counts.end()}};
        for (const auto& [place, count] : counts)
            failure.runs += count;
        std::ranges::stable_sort(failure.places, std::greater{}, &std::pair<std::string, int>::second);
        failures.push_back(std::move(failure));
    }
    // Ranked before the cut, so that the rarest statuses are the ones dropped.
    std::ranges::stable_sort(failures, std::greater{}, &FailurePlaces::runs);
    if (failures.size() > FailureStatusesCharted)
        failures.resize(FailureStatusesCharted);
    return failures;
}

// 1, 2 or 5 times a power of ten: the narrowest that spreads `range` over SecondsBinsAtMost bins.
double binWidth(double range)
{
    // One bin less than the limit, as a range that starts inside a bin reaches into one more. A
    // range of 58 gives 58 / 29 = 2 and a width of 2; 60 gives about 2.07 and a width of 5. The
    // lower bound keeps 0 from log10 when all times are equal.
    const double narrowest = std::max(range / (SecondsBinsAtMost - 1), NarrowestBinSeconds);
    const double power = std::pow(10.0, std::floor(std::log10(narrowest)));
    for (const double step : {1.0, 2.0, 5.0})
        if (step * power >= narrowest)
            return step * power;
    // Reached when even 5 is too narrow: 200 / 29 is about 6.9, so the width is 10.
    return 10 * power;
}

// `ports` and `median` must come from these same runs: a flashed run among them then guarantees a
// median, which is dereferenced only after the check for none. Without flashed runs the width
// stays 0 and there are no bins.
SecondsHistogram secondsHistogram(const Runs& runs, const std::vector<GroupFigures>& ports, std::optional<double> median)
{
    SecondsHistogram histogram;
    std::vector<const RunRecord*> flashed;
    std::ranges::copy_if(runs, std::back_inserter(flashed), [](const RunRecord* record) { return record->result == "flashed"; });
    if (flashed.empty())
        return histogram;
    for (const GroupFigures& port : ports)
        if (port.medianSeconds && *port.medianSeconds > SlowPortFactor * *median)
            histogram.slowPorts.push_back(port.group);
    // The binary search below needs this order; the ports arrive sorted by yield.
    std::ranges::sort(histogram.slowPorts);

    const auto [shortest, longest] = std::ranges::minmax(flashed, {}, &RunRecord::seconds);
    histogram.width = binWidth(longest->seconds - shortest->seconds);
    // The small allowance keeps a time on a bin's edge in the bin that begins there.
    const auto binOf = [&](double seconds) { return static_cast<std::int64_t>(std::floor(seconds / histogram.width + 1e-9)); };
    // Bins are numbered from zero seconds, so their edges are multiples of the width, and
    // subtracting the first number gives the index. At a width of 0.1, 0.3 / 0.1 comes out just
    // under 3, and the allowance lifts it into bin 3.
    const std::int64_t first = binOf(shortest->seconds);
    for (std::int64_t bin = first; bin <= binOf(longest->seconds); ++bin)
        histogram.bins.push_back({static_cast<double>(bin) * histogram.width});
    for (const RunRecord* record : flashed) {
        SecondsBin& bin = histogram.bins[static_cast<std::size_t>(binOf(record->seconds) - first)];
        ++bin.runs;
        if (std::ranges::binary_search(histogram.slowPorts, keyOf(*record, Grouping::Port)))
            ++bin.slowPortRuns;
    }
    return histogram;
}

}  // namespace

Report makeReport(std::span<const RunRecord> records, Grouping grouping)
{
    return reportOf(distinctRuns(records), grouping);
}

ReportCharts makeReportCharts(std::span<const RunRecord> records, Grouping grouping)
{
    const Runs runs = distinctRuns(records);
    ReportCharts charts;
    charts.table = reportOf(runs, grouping);
    chartHours(runs, charts);
    charts.stations = worstYieldFirst(reportOf(runs, Grouping::Station).groups);
    charts.ports = worstYieldFirst(reportOf(runs, Grouping::Port).groups);
    charts.failures = failurePlaces(runs);
    // Comes after the ports and the table, whose figures it uses. The total's median is the same
    // whatever the grouping.
    charts.seconds = secondsHistogram(runs, charts.ports, charts.table.total.medianSeconds);
    return charts;
}
