/*
 * Turns a stream of run records into a report's sums without keeping the records. add() skips an
 * id it has seen, then counts the record into the total and into one group under each grouping
 * given to the constructor; the other public methods read those sums. They can be called in any
 * order, and again after more add() calls, since sumsOf() reorders a group's flashed seconds but
 * drops none. groups() throws std::out_of_range, from at(), for a grouping that was not given.
 */
#include "report/RunTally.h"

#include <algorithm>

namespace {

constexpr int HexDigitBits = 4;
constexpr int DigitsPerHalf = 16;

// The UUID's 128 bits; its text has 32 hex digits and four dashes (any more are not read).
std::array<std::uint64_t, 2> bitsOf(const std::string& uuid)
{
    std::array<std::uint64_t, 2> bits{};
    int digits = 0;
    for (const char c : uuid) {
        if (c == '-' || digits == 2 * DigitsPerHalf)
            continue;
        // Right for lower-case hex only, which add() asks of its callers: 'c' gives 99 - 97 + 10 =
        // 12.
        const auto value = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Digits 0 to 15 go to the first half, 16 to 31 to the second; the check above stops at
        // 32, so the index stays below 2.
        std::uint64_t& half = bits[static_cast<std::size_t>(digits++ / DigitsPerHalf)];
        half = half << HexDigitBits | value;
    }
    return bits;
}

// Records with equal keys share a group, and groups() hands the groups out in the order of these
// texts, as the maps are sorted by them. An image goes by its digest, so one image flashed from
// several paths is one group.
std::string keyOf(const RunRecord& record, Grouping grouping)
{
    switch (grouping) {
    case Grouping::Station: return record.station;
    case Grouping::Port: return portName(record.station, record.port);
    case Grouping::Image: return record.imageSha256;
    case Grouping::Hour:
    case Grouping::Day:
    case Grouping::Week: return timeBinName(grouping, timeBinOf(grouping, record.time));
    case Grouping::Status: return failureCause(record);
    case Grouping::Line: return lineName(record.line);
    case Grouping::Release: return releaseKey(record.line, record.release);
    }
    return {};
}

}  // namespace

std::vector<Grouping> chartedGroupings(Grouping table)
{
    std::vector<Grouping> groupings{table};
    // The table's grouping is already first and is not repeated: for Day the list is Day, Hour,
    // Week, Station, Port.
    for (const Grouping charted : {Grouping::Hour, Grouping::Day, Grouping::Week, Grouping::Station, Grouping::Port})
        if (charted != table)
            groupings.push_back(charted);
    return groupings;
}

RunTally::RunTally(const std::vector<Grouping>& groupings)
{
    // operator[] creates the empty map, so that groups() finds one even when no run was counted.
    for (const Grouping grouping : groupings)
        tallies[grouping];
}

void RunTally::add(const RunRecord& record)
{
    if (!ids.insert(bitsOf(record.id)).second)
        return;
    if (total.runs == 0) {
        firstLine = record.line;
        span = {record.time, record.time};
    } else if (record.line != firstLine) {
        severalLines = true;
    }
    span = {std::min(span.first, record.time), std::max(span.last, record.time)};
    count(total, record);
    for (auto& [grouping, groups] : tallies) {
        Group& group = groups[keyOf(record, grouping)];
        count(group, record);
        if (isTimeBin(grouping))
            group.bin = timeBinOf(grouping, record.time);
        if (grouping == Grouping::Image || grouping == Grouping::Release)
            ++group.paths[record.imagePath];
        if (grouping == Grouping::Release) {
            group.line = record.line;
            group.release = record.release;
        }
    }
}

// A result other than "flashed" and "failed" counts as cancelled, so the three counts add up to
// the runs.
void RunTally::count(Group& group, const RunRecord& record)
{
    ++group.runs;
    if (record.result == "flashed") {
        ++group.flashed;
        group.flashedSeconds.push_back(record.seconds);
    } else if (record.result == "failed") {
        ++group.failed;
        ++group.failures[failureCause(record)];
    } else {
        ++group.cancelled;
    }
}

GroupSums RunTally::sumsOf(std::string name, Group& group)
{
    GroupSums sums;
    sums.group = std::move(name);
    sums.bin = group.bin;
    sums.runs = group.runs;
    sums.flashed = group.flashed;
    sums.failed = group.failed;
    sums.cancelled = group.cancelled;
    std::vector<double>& seconds = group.flashedSeconds;
    if (!seconds.empty()) {
        // The lower middle value in its place, those above it after it: the upper middle
        // one is the least of them for an even count, the same one for an odd count.
        const auto lower = seconds.begin() + static_cast<std::ptrdiff_t>((seconds.size() - 1) / 2);
        // For 12, 9, 11, 10 the position is (4 - 1) / 2 = 1: nth_element puts 10 there with 11 and
        // 12 after it in some order, and the lesser of those, 11, is the upper middle value.
        std::ranges::nth_element(seconds, lower);
        sums.lowerMiddle = *lower;
        sums.upperMiddle = seconds.size() % 2 ? *lower : *std::min_element(lower + 1, seconds.end());
        const auto [shortest, longest] = std::ranges::minmax(seconds);
        sums.shortest = shortest;
        sums.longest = longest;
    }
    sums.commonestFailures.assign(group.failures.begin(), group.failures.end());
    // The most frequent first; equal counts in the order of their names.
    std::ranges::stable_sort(sums.commonestFailures, std::greater{}, &std::pair<std::string, int>::second);
    if (sums.commonestFailures.size() > CommonestFailuresShown)
        sums.commonestFailures.resize(CommonestFailuresShown);
    return sums;
}

GroupedSums RunTally::groups(Grouping grouping)
{
    GroupedSums sums;
    for (auto& [key, group] : tallies.at(grouping)) {
        std::string name = key;
        // The first of the commonest paths in their order.
        const auto path = std::ranges::max_element(group.paths, {}, &std::pair<const std::string, int>::second);
        // A group exists only once a run was counted into it, and add() counts a path for these
        // two groupings, so `path` points at an entry here. For the others the map is empty and
        // `path` must not be read.
        if (grouping == Grouping::Image)
            name = imageName(path->first, key);
        if (grouping == Grouping::Release)
            name = releaseName(group.line, group.release, group.release ? path->first : "");
        sums.groups.push_back(sumsOf(std::move(name), group));
    }
    sums.total = sumsOf("total", total);
    return sums;
}

std::vector<FailureSums> RunTally::failures()
{
    std::vector<FailureSums> sums;
    for (const auto& [port, group] : tallies.at(Grouping::Port))
        for (const auto& [status, runs] : group.failures)
            sums.push_back({status, port, runs});
    return sums;
}

std::vector<SecondsBinSums> RunTally::secondsBins(double width, const std::vector<std::string>& slowPorts)
{
    std::map<std::int64_t, SecondsBinSums> bins;
    for (const auto& [port, group] : tallies.at(Grouping::Port)) {
        // binary_search needs slowPorts in ascending order.
        const bool slow = std::ranges::binary_search(slowPorts, port);
        for (const double seconds : group.flashedSeconds) {
            const std::int64_t index = secondsBin(seconds, width);
            // try_emplace leaves an existing bin as it is, so the ports' runs add up in it; a bin
            // without runs gets no entry.
            SecondsBinSums& bin = bins.try_emplace(index, SecondsBinSums{index, 0, 0}).first->second;
            ++bin.runs;
            bin.slowPortRuns += slow ? 1 : 0;
        }
    }
    std::vector<SecondsBinSums> sums;
    sums.reserve(bins.size());
    for (const auto& [index, bin] : bins)
        sums.push_back(bin);
    return sums;
}

// None when the lines differ, and also before the first run, when firstLine is still empty.
std::optional<std::string> RunTally::oneLine()
{
    return severalLines ? std::nullopt : firstLine;
}

std::optional<TimeSpan> RunTally::timeSpan()
{
    return total.runs ? std::optional(span) : std::nullopt;
}
