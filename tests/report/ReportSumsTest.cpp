// The report's sums from the database equal those of the same runs summed as they are
// read from files, to the last digit, for every grouping and chart, over many runs of
// many kinds: odd and even counts, ties, missing ports and statuses, modules unplugged
// mid-run, a run in two files.
#include "report/DatabaseSums.h"
#include "report/RunTally.h"
#include "tests/support/PostgresCluster.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int Runs = 20000;
// A Saturday: the days cross a year and an ISO week.
constexpr std::int64_t Start = 1798848000000;  // 2027-01-02T00:00Z
constexpr std::int64_t HourMs = std::int64_t{3600} * 1000;

const Grouping Groupings[] = {Grouping::Station, Grouping::Port, Grouping::Image, Grouping::Hour,   Grouping::Day,
                              Grouping::Week,    Grouping::Status, Grouping::Line, Grouping::Release};

std::vector<RunRecord> manyRuns()
{
    std::mt19937 random(728);
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char* const statuses[] = {"BootError4", "Error No Header", "Error On Verify Comp", "BootError3", "=1+1"};
    std::vector<RunRecord> runs;
    for (int run = 0; run < Runs; ++run) {
        RunRecord record;
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012x", run);
        record.id = id;
        // Three days with a quiet day between, so that the hours have gaps.
        record.time = Start + pick(3) * (48 * HourMs) + std::int64_t{pick(12 * 3600)} * 1000 + pick(1000);
        record.station = "bench " + std::to_string(pick(5));
        if (pick(20))
            record.port = "1-" + std::to_string(pick(8));
        // Images of equally common paths and of paths that differ only in case.
        const int image = pick(3);
        record.imageSha256 = std::string(64, "9ab"[image]);
        record.imagePath = image == 2 ? (pick(2) ? "T728K_01.ccy" : "t728k_01.ccy") : "T728K_0" + std::to_string(pick(2)) + ".ccy";
        // Stations on two lines and on none; a line's runs mostly of its release, some let
        // through without one.
        if (const int line = pick(3); line < 2) {
            record.line = "line " + std::to_string(line);
            record.unreleased = !pick(8);
            if (!record.unreleased)
                record.release = record.imageSha256;
        }
        record.adapterSerial = "PL" + std::to_string(pick(64));
        record.adapterDescription = "Zelkoran PortLink";
        const int outcome = pick(10);
        record.result = outcome < 7 ? "flashed" : outcome < 9 ? "failed" : "cancelled";
        if (record.result == "failed" && pick(10))
            record.status = statuses[pick(5)];
        if (record.result == "failed" && !pick(4))
            record.ended = "unplugged";
        else if (record.result == "flashed")
            record.status = "Memory Flashed";
        // Times of a millisecond's resolution repeat, and one port is slow.
        record.seconds = 9 + pick(3000) / 1000.0 + (record.port == "1-3" && record.station == "bench 2" ? 4 : 0);
        runs.push_back(record);
    }
    return runs;
}

class ReportSums : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cluster = new PostgresCluster;
        auto connected = Database::connect(cluster->conninfo());
        Database& database = std::get<Database>(connected);
        ASSERT_FALSE(database.prepareRunsTable());
        const std::vector<RunRecord> runs = manyRuns();
        for (std::size_t first = 0; first < runs.size(); first += Database::BatchLimit)
            ASSERT_FALSE(database.store(std::span(runs).subspan(first, std::min(Database::BatchLimit, runs.size() - first))));
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }

    static DatabaseSums databaseSums(std::optional<std::int64_t> since = {}, std::optional<std::int64_t> until = {},
                                     const std::string& conninfo = cluster->conninfo())
    {
        auto connected = Database::connect(conninfo);
        return DatabaseSums(std::move(std::get<Database>(connected)), since, until);
    }

    // The runs as files hold them: some of them twice, as when a spool is read beside a log.
    static RunTally fileSums(Grouping grouping, std::optional<std::int64_t> since = {}, std::optional<std::int64_t> until = {},
                             std::vector<RunRecord> runs = manyRuns())
    {
        RunTally tally(chartedGroupings(grouping));
        for (std::size_t again = 0; again < Runs; again += 7)
            runs.push_back(runs[again]);
        for (const auto& run : runs)
            if ((!since || run.time >= *since) && (!until || run.time < *until))
                tally.add(run);
        return tally;
    }

    static PostgresCluster* cluster;
};

PostgresCluster* ReportSums::cluster = nullptr;

TEST_F(ReportSums, FromTheDatabaseEqualTheFilesInEveryGroupingAndChart)
{
    for (const Grouping grouping : Groupings) {
        DatabaseSums database = databaseSums();
        RunTally files = fileSums(grouping);
        const ReportCharts fromDatabase = makeReportCharts(database, grouping);
        EXPECT_EQ(fromDatabase, makeReportCharts(files, grouping)) << static_cast<int>(grouping);
        EXPECT_EQ(fromDatabase.table.total.runs, Runs);
        // Five days make two weeks, 2026-W53 and 2027-W01.
        EXPECT_GT(fromDatabase.table.groups.size(), grouping == Grouping::Week ? 1u : 2u) << static_cast<int>(grouping);
        if (grouping == Grouping::Status) {
            EXPECT_TRUE(std::ranges::any_of(fromDatabase.table.groups,
                                            [](const GroupFigures& group) { return group.group == "unplugged"; }));
        }
    }
}

TEST_F(ReportSums, FromTheDatabaseEqualTheFilesInEveryTimeBinOfTheChart)
{
    for (const Grouping bin : {Grouping::Hour, Grouping::Day, Grouping::Week}) {
        DatabaseSums database = databaseSums();
        RunTally files = fileSums(Grouping::Station);
        const ReportCharts fromDatabase = makeReportCharts(database, Grouping::Station, bin);
        EXPECT_EQ(fromDatabase.times, makeReportCharts(files, Grouping::Station, bin).times) << static_cast<int>(bin);
        EXPECT_EQ(fromDatabase.times.bin, bin);
        int runs = 0;
        for (const GroupFigures& figures : fromDatabase.times.bins)
            runs += figures.runs;
        EXPECT_EQ(runs, Runs) << static_cast<int>(bin);
    }
    DatabaseSums database = databaseSums();
    const TimeBins chosen = makeReportCharts(database, Grouping::Station).times;
    EXPECT_EQ(chosen.bin, Grouping::Day) << "five days";
    EXPECT_EQ(chosen.bins.front().group, "2027-01-02");
    EXPECT_EQ(chosen.bins.size(), 5u);
}

TEST_F(ReportSums, FromATableWithoutEndsCountEachFailureByItsStatus)
{
    // The runs as a table not yet upgraded holds them, in a schema of its own.
    cluster->query("CREATE SCHEMA earlier; CREATE TABLE earlier.runs AS SELECT id, time, station, line, port, "
                   "adapter_index, adapter_serial, adapter_description, node, image_path, image_bytes, image_pages, "
                   "image_sha256, release, unreleased, result, status, message, seconds FROM public.runs");
    std::vector<RunRecord> runs = manyRuns();
    for (RunRecord& run : runs)
        run.ended.reset();
    for (const Grouping grouping : {Grouping::Status, Grouping::Station}) {
        DatabaseSums database = databaseSums({}, {}, cluster->conninfo() + " options='-c search_path=earlier'");
        RunTally files = fileSums(grouping, {}, {}, runs);
        EXPECT_EQ(makeReportCharts(database, grouping), makeReportCharts(files, grouping));
    }
    cluster->query("DROP SCHEMA earlier CASCADE");
}

TEST_F(ReportSums, FromTheDatabaseEqualTheFilesOverARange)
{
    const std::int64_t since = Start + 49 * HourMs + 1234;
    const std::int64_t until = Start + 100 * HourMs;
    for (const Grouping grouping : {Grouping::Station, Grouping::Hour}) {
        DatabaseSums database = databaseSums(since, until);
        RunTally files = fileSums(grouping, since, until);
        const ReportCharts fromDatabase = makeReportCharts(database, grouping);
        EXPECT_EQ(fromDatabase, makeReportCharts(files, grouping));
        EXPECT_GT(fromDatabase.table.total.runs, 0);
        EXPECT_LT(fromDatabase.table.total.runs, Runs);
    }
    DatabaseSums none = databaseSums(Start - HourMs, Start);
    const ReportCharts nothing = makeReportCharts(none, Grouping::Station);
    RunTally noFiles = fileSums(Grouping::Station, Start - HourMs, Start);
    EXPECT_EQ(nothing, makeReportCharts(noFiles, Grouping::Station));
    EXPECT_EQ(nothing.table.total.runs, 0);
    EXPECT_TRUE(nothing.table.groups.empty() && nothing.times.bins.empty() && nothing.seconds.bins.empty());
}

TEST_F(ReportSums, SayWhyWhenTheDatabaseIsGone)
{
    DatabaseSums database = databaseSums();
    cluster->stop();
    EXPECT_THROW(makeReport(database, Grouping::Station), SumsUnavailable);
    cluster->start();
}

}  // namespace
