#include "records/Report.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <map>
#include <set>

namespace {

constexpr std::size_t ShortDigestLength = 12;
constexpr const char* Unknown = "-";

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
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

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
    const auto commonest = std::ranges::max_element(paths, [](const auto& a, const auto& b) { return a.second < b.second; });
    return commonest->first + " " + sha256.substr(0, ShortDigestLength);
}

}  // namespace

Report makeReport(std::span<const RunRecord> records, Grouping grouping)
{
    std::set<std::string_view> seen;
    std::map<std::string, std::vector<const RunRecord*>> groups;
    std::vector<const RunRecord*> all;
    for (const RunRecord& record : records) {
        if (!seen.insert(record.id).second)
            continue;
        groups[keyOf(record, grouping)].push_back(&record);
        all.push_back(&record);
    }
    Report report;
    for (const auto& [key, members] : groups)
        report.groups.push_back(figuresOf(grouping == Grouping::Image ? imageName(key, members) : key, members));
    if (grouping == Grouping::Image)
        std::ranges::sort(report.groups, {}, &GroupFigures::group);
    report.total = figuresOf("total", all);
    return report;
}
