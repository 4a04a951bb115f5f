// Run records summed as they are read, for a report on files: per group of the
// groupings asked for, only what the figures need (counts, the flashed runs' seconds
// for the median, the failures' statuses) and the ids that count each run once;
// never the records themselves.
#pragma once

#include "report/Report.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class RunTally : public RunSums {
public:
    // failures() and secondsBins() need Grouping::Port among them.
    explicit RunTally(const std::vector<Grouping>& groupings);

    // Counts the record, unless one of its id was counted already. Its id is a
    // lower-case UUID, as the records' reader makes sure.
    void add(const RunRecord& record);

    GroupedSums groups(Grouping grouping) override;
    std::vector<FailureSums> failures() override;
    std::vector<SecondsBinSums> secondsBins(double width, const std::vector<std::string>& slowPorts) override;
    std::optional<std::string> oneLine() override;
    std::optional<TimeSpan> timeSpan() override;

private:
    struct Group {
        std::int64_t bin = 0;  // by the hour, day or week
        int runs = 0;
        int flashed = 0;
        int failed = 0;
        int cancelled = 0;
        std::vector<double> flashedSeconds;
        std::map<std::string, int> failures;  // by status
        std::map<std::string, int> paths;     // by the image's path, for Grouping::Image and Release
        std::optional<std::string> line;      // for Grouping::Release: the group's line and release
        std::optional<std::string> release;
    };
    using Id = std::array<std::uint64_t, 2>;
    struct IdHash {
        std::size_t operator()(const Id& id) const noexcept { return id[0] ^ id[1]; }
    };

    static void count(Group& group, const RunRecord& record);
    static GroupSums sumsOf(std::string name, Group& group);

    std::unordered_set<Id, IdHash> ids;
    std::map<Grouping, std::map<std::string, Group>> tallies;  // by the group's key
    Group total;
    std::optional<std::string> firstLine;  // the first run's
    bool severalLines = false;
    TimeSpan span;  // once a run is counted
};

// The groupings a report with charts needs, the table's first: every time bin the chart
// may choose once the runs' span is known.
std::vector<Grouping> chartedGroupings(Grouping table);
