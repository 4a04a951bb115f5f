// The report's sums from the database equal those of the same runs summed as they are
// read from files, to the last digit, for every grouping and chart, over many runs of
// many kinds: odd and even counts, ties, missing ports and statuses, modules unplugged
// mid-run, a run in two files. So too a module's runs and the serials never flashed.
#include "database/ModuleRuns.h"
#include "report/DatabaseSums.h"
#include "report/ModuleRunsInFiles.h"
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
                              Grouping::Week,    Grouping::Status, Grouping::Line, Grouping::Release,
                              Grouping::Module};

// Serials as stations scan them: a few thousand modules, each run several times, and one
// whose label holds what a text[] literal and a terminal treat specially.
constexpr int Modules = 2000;
const std::string OddSerial = "M\x1b\"\\,{7}";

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
        // Stations that require a scan, take one where given, and take none; some modules
        // flashed again.
        if (const int mode = pick(3); mode < 2) {
            record.scan = mode ? "required" : "optional";
            if (pick(10))
                record.module = pick(400) ? "M" + std::to_string(pick(Modules)) : OddSerial;
            record.reflash = record.module && !pick(10);
        }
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
        return fromFiles(RunTally(chartedGroupings(grouping)), since, until, std::move(runs));
    }
    // Any of the file readers fed with the runs of the range.
    template <typename Reader>
    static Reader fromFiles(Reader reader, std::optional<std::int64_t> since = {}, std::optional<std::int64_t> until = {},
                            std::vector<RunRecord> runs = manyRuns())
    {
        for (std::size_t again = 0; again < Runs; again += 7)
            runs.push_back(runs[again]);
        for (const auto& run : runs)
            if ((!since || run.time >= *since) && (!until || run.time < *until))
                reader.add(run);
        return reader;
    }
    static Database connected()
    {
        auto connected = Database::connect(cluster->conninfo());
        return std::move(std::get<Database>(connected));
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
        EXPECT_GT(fromDatabase.table.total.reflashes, 0);
        EXPECT_GT(fromDatabase.table.total.unscanned, 0);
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

TEST_F(ReportSums, FromATableWithoutEndsOrModulesCountEachFailureByItsStatusAndNoModule)
{
    // The runs as a table not yet upgraded holds them, in a schema of its own.
    cluster->query("CREATE SCHEMA earlier; CREATE TABLE earlier.runs AS SELECT id, time, station, line, port, "
                   "adapter_index, adapter_serial, adapter_description, node, image_path, image_bytes, image_pages, "
                   "image_sha256, release, unreleased, result, status, message, seconds FROM public.runs");
    std::vector<RunRecord> runs = manyRuns();
    for (RunRecord& run : runs) {
        run.ended.reset();
        run.module.reset();
        run.scan.reset();
        run.reflash = false;
    }
    for (const Grouping grouping : {Grouping::Status, Grouping::Station, Grouping::Module}) {
        DatabaseSums database = databaseSums({}, {}, cluster->conninfo() + " options='-c search_path=earlier'");
        RunTally files = fileSums(grouping, {}, {}, runs);
        EXPECT_EQ(makeReportCharts(database, grouping), makeReportCharts(files, grouping));
    }
    auto earlier = Database::connect(cluster->conninfo() + " options='-c search_path=earlier'");
    const auto history = moduleRuns(std::get<Database>(earlier), "M7", {}, {});
    EXPECT_EQ(history, (std::variant<std::vector<RunRecord>, std::string>(std::vector<RunRecord>{})));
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

TEST_F(ReportSums, FromTheDatabaseGiveAModulesRunsAsTheFilesDo)
{
    const std::int64_t since = Start + 49 * HourMs;
    const struct {
        std::string module;
        std::optional<std::int64_t> since;
        std::optional<std::int64_t> until;
    } asked[] = {{"M7", {}, {}}, {"M1999", since, {}}, {"M42", {}, since}, {OddSerial, {}, {}}, {"M", {}, {}}};
    Database database = connected();
    for (const auto& [module, from, until] : asked) {
        const auto stored = moduleRuns(database, module, from, until);
        ASSERT_TRUE(std::holds_alternative<std::vector<RunRecord>>(stored)) << std::get<std::string>(stored);
        const auto& runs = std::get<std::vector<RunRecord>>(stored);
        EXPECT_EQ(runs, fromFiles(ModuleHistory(module), from, until).runs()) << module;
        EXPECT_EQ(runs.empty(), module == "M") << module;
    }
}

TEST_F(ReportSums, FromTheDatabaseFindTheSerialsNeverFlashedAsTheFilesDo)
{
    // Serials seen and never seen, the odd one, one asked twice.
    std::vector<std::string> serials{OddSerial, "M5", "M5"};
    for (int module = 0; module < Modules + 100; ++module)
        serials.push_back("M" + std::to_string(module));
    Database database = connected();
    for (const std::optional<std::string>& image : {std::optional<std::string>(), std::optional(std::string(64, 'b'))}) {
        const auto stored = unflashedModules(database, serials, image);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(stored)) << std::get<std::string>(stored);
        const auto& unflashed = std::get<std::vector<std::string>>(stored);
        EXPECT_EQ(unflashed, fromFiles(UnflashedCheck(serials, image)).unflashed());
        EXPECT_GE(unflashed.size(), 100u) << "the serials no station scanned";
        EXPECT_LT(unflashed.size(), serials.size());
    }
}

TEST_F(ReportSums, SayWhyWhenTheDatabaseIsGone)
{
    DatabaseSums database = databaseSums();
    cluster->stop();
    EXPECT_THROW(makeReport(database, Grouping::Station), SumsUnavailable);
    cluster->start();
}

}  // namespace
