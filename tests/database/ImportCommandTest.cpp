// t728k-report --import against a real PostgreSQL server: the runs of a station's files
// stored once each, what is not taken named line by line, the exit status saying so.
#include "database/Database.h"
#include "tests/database/StoredRuns.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

// Zero padding makes the order of the ids the order of the numbers, which the comparisons with
// storedIds() rely on: 7 ends in 000000000007. The text is 36 characters and its terminator,
// within the 40 of the buffer.
std::string idOf(int number)
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", number);
    return id;
}

// The line a station writes for run `number`.
std::string runLine(int number, const std::string& time = "2026-12-12T21:32:07.208Z")
{
    // The fields follow from the number, so a stored run can be traced to its line: run 3 is on
    // COM4 and failed with BootError4 after 3.5 seconds, run 4 is on COM5 and flashed after 4.5.
    // dump() without an indent keeps the record on one line, as the file format needs.
    return json{{"id", idOf(number)},
                {"time", time},
                {"station", "windows-1"},
                {"port", "COM" + std::to_string(number % 9 + 1)},
                {"adapter", {{"index", 0}, {"serial", "PL0001"}, {"description", "Zelkoran PortLink"},
                             {"port", "COM" + std::to_string(number % 9 + 1)}, {"node", nullptr}}},
                {"image", {{"path", "T728K_01.ccy"}, {"bytes", 788}, {"pages", 3}, {"sha256", "00"}}},
                {"result", number % 3 ? "flashed" : "failed"},
                {"status", number % 3 ? "Memory Flashed" : "BootError4"},
                {"message", nullptr},
                {"seconds", number + 0.5}}
        .dump();
}

// Runs first to last, one line each.
std::vector<std::string> runLines(int first, int last)
{
    // Both ends are included, so runLines(2, 5) gives four lines.
    std::vector<std::string> lines;
    for (int number = first; number <= last; ++number)
        lines.push_back(runLine(number));
    return lines;
}

// A run the reader takes and the table's own rule refuses (SQLSTATE 23514): see refuseRunsBefore2000().
const std::string RunBefore2000 = runLine(900, "1999-12-31T23:00:00.000Z");
// The string is never closed, so this line fails as JSON before any run is read from it, whereas
// RunBefore2000 gets as far as the server.
const std::string NotARun = "{\"id\": \"half a line";

// Tests in this fixture write files, run the report program as a process of its own and then query
// the server directly, so what the program prints is checked against what is stored.
class ImportIntoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        command.program = REPORT_PROGRAM;
        // libpq reads PGPASSWORD itself, so the connection strings handed to the program need no
        // password in them.
        command.environment["PGPASSWORD"] = PostgresCluster::Password;
    }
    void writeLines(const std::string& name, const std::vector<std::string>& lines) const
    {
        // The stream is closed when this function returns, so the whole file is on disk before the
        // program starts. A second call with the same name replaces the file.
        std::ofstream file(command.file(name));
        for (const std::string& line : lines)
            file << line << "\n";
    }
    Finished import(const std::vector<std::string>& files)
    {
        // --import stands last because the file names follow it.
        std::vector<std::string> arguments{"--db", cluster.conninfoWithoutPassword(), "--import"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return command.run(arguments);
    }
    // Sorted by id, so the result does not depend on the order in which the rows were inserted.
    std::vector<std::string> storedIds() const { return cluster.query("SELECT id FROM runs ORDER BY id"); }
    // A rule of the table's administrator's own, beside the columns the program checks.
    void refuseRunsBefore2000() const
    {
        // A constraint can only be added to a table that exists, so the table is created here
        // first. Call this before the import, which then meets a table with a rule it does not
        // know.
        cluster.query(RunsTableDefinition);
        cluster.query("ALTER TABLE runs ADD CONSTRAINT runs_since_2000 CHECK (time >= '2000-01-01')");
    }
    // The ids keep the order given; list the numbers ascending to match storedIds().
    std::vector<std::string> idsOf(std::initializer_list<int> numbers) const
    {
        std::vector<std::string> ids;
        for (int number : numbers)
            ids.push_back(idOf(number));
        return ids;
    }

    // GoogleTest builds a new fixture object for each test, so none shares its cluster object with
    // another. The exact counts of new and already stored runs need a table without earlier rows.
    PostgresCluster cluster;
    FlashCommand command;
};

TEST_F(ImportIntoServer, StoresEveryRunFieldForFieldAndASecondImportAddsNone)
{
    const std::vector<std::string> lines = runLines(1, 3);
    writeLines("windows-1.jsonl", lines);
    // This test names the database through the environment, where import() passes --db, so both
    // ways are covered.
    command.environment["T728K_DB"] = cluster.conninfoWithoutPassword();

    const Finished first = command.run({"--import", "windows-1.jsonl"});

    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "imported 3 runs from 1 file: 3 new, 0 already stored\n");
    // The lines of an earlier version, without a line or a release: stored as null.
    for (const std::string& line : lines) {
        json expected = json::parse(line);
        expected["line"] = nullptr;
        expected["release"] = nullptr;
        // The comparison is between JSON values, so the order of keys and the spacing do not
        // matter, but a missing, extra or changed field does.
        EXPECT_EQ(storedLine(cluster, expected["id"]), expected);
    }

    // The same ids come again. They are counted as already stored, which is no failure: the status
    // stays 0 and the table keeps three rows.
    const Finished second = command.run({"--import", "windows-1.jsonl"});

    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.out, "imported 3 runs from 1 file: 0 new, 3 already stored\n");
    EXPECT_EQ(storedRuns(cluster), 3u);
}

TEST_F(ImportIntoServer, StoresTheRunsTwoFilesShareOnce)
{
    // Three lines and four lines make the seven runs counted as imported. Runs 2 and 3 are in both
    // files, so five are new and two are already stored.
    writeLines("monday.jsonl", runLines(1, 3));
    writeLines("copy.jsonl", runLines(2, 5));

    const Finished run = import({"monday.jsonl", "copy.jsonl"});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "imported 7 runs from 2 files: 5 new, 2 already stored\n");
    EXPECT_EQ(storedIds(), idsOf({1, 2, 3, 4, 5}));
}

TEST_F(ImportIntoServer, NamesALineThatHoldsNoRunAndStoresTheRunsAround)
{
    writeLines("runs.jsonl", {runLine(1), NotARun, runLine(2)});

    const Finished run = import({"runs.jsonl"});

    // Status 3 says that the import ran to its end but something was not taken; the runs on both
    // sides of the bad line are stored all the same.
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.out, "imported 2 runs from 1 file: 2 new, 0 already stored; not taken: 1 line without a run record\n");
    const std::vector<std::string> warnings = linesOf(run.err);
    ASSERT_EQ(warnings.size(), 1u) << run.err;
    // Lines are counted from 1, and the bad line itself is counted.
    EXPECT_EQ(warnings[0], "t728k-report: runs.jsonl line 2 skipped: not JSON");
    EXPECT_EQ(storedIds(), idsOf({1, 2}));
}

TEST_F(ImportIntoServer, NamesARunTheServerRefusesAndStoresTheRunsAround)
{
    refuseRunsBefore2000();
    writeLines("runs.jsonl", {runLine(1), RunBefore2000, runLine(2)});

    const Finished run = import({"runs.jsonl"});

    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.out, "imported 2 runs from 1 file: 2 new, 0 already stored; not taken: 1 run the database refuses\n");
    const std::vector<std::string> warnings = linesOf(run.err);
    ASSERT_EQ(warnings.size(), 1u) << run.err;
    // Only the start is compared, so the wording of the reason inside the parentheses is left
    // open.
    EXPECT_TRUE(warnings[0].starts_with("t728k-report: runs.jsonl line 2 not imported: the database refuses it ("))
        << warnings[0];
    EXPECT_EQ(storedIds(), idsOf({1, 2}));
}

TEST_F(ImportIntoServer, NamesAFileThatCannotBeReadAndImportsTheOthers)
{
    writeLines("a.jsonl", runLines(1, 2));
    writeLines("b.jsonl", runLines(3, 4));

    // The missing file stands between two good ones, so b.jsonl is stored only if the import goes
    // on after the failure. The summary's two files are those that could be read.
    const Finished run = import({"a.jsonl", "none.jsonl", "b.jsonl"});

    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.out, "imported 4 runs from 2 files: 4 new, 0 already stored; not taken: 1 file that cannot be read\n");
    EXPECT_EQ(run.err, "t728k-report: cannot read none.jsonl\n");
    EXPECT_EQ(storedIds(), idsOf({1, 2, 3, 4}));
}

TEST_F(ImportIntoServer, ReadsAFileLongerThanABatchInBatchesNamingEachProblemOnce)
{
    // A line without a record and a refused run in the second batch, the last batch short.
    refuseRunsBefore2000();
    const int runs = 2 * static_cast<int>(Database::BatchLimit) + 1;
    std::vector<std::string> lines = runLines(1, runs);
    lines.insert(lines.begin() + 1500, NotARun);
    lines.insert(lines.begin() + 1600, RunBefore2000);
    writeLines("runs.jsonl", lines);

    const Finished run = import({"runs.jsonl"});

    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.out, "imported " + std::to_string(runs) + " runs from 1 file: " + std::to_string(runs) +
                           " new, 0 already stored; not taken: 1 run the database refuses, 1 line without a run record\n");
    const std::vector<std::string> warnings = linesOf(run.err);
    // Exactly two warnings: a problem named again when its batch is gone through once more would
    // add a third.
    ASSERT_EQ(warnings.size(), 2u) << run.err;
    EXPECT_EQ(warnings[0], "t728k-report: runs.jsonl line 1501 skipped: not JSON");
    EXPECT_TRUE(warnings[1].starts_with("t728k-report: runs.jsonl line 1601 not imported: ")) << warnings[1];
    EXPECT_EQ(storedRuns(cluster), static_cast<std::size_t>(runs));
}

TEST_F(ImportIntoServer, SaysInOneLineThatTheDatabaseCannotBeReached)
{
    writeLines("runs.jsonl", runLines(1, 2));
    const std::string nobodyListens = "host=127.0.0.1 port=" + std::to_string(freeLocalPort()) + " user=t728k";

    const Finished run = command.run({"--db", nobodyListens, "--import", "runs.jsonl"});

    // Status 1 sets an unreachable database apart from a partial import (3) and a usage error (2),
    // and no summary is printed.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> warnings = linesOf(run.err);
    ASSERT_EQ(warnings.size(), 1u) << run.err;
    EXPECT_TRUE(warnings[0].starts_with("t728k-report: cannot reach the database: ")) << warnings[0];
}

struct UsageCase {
    const char* given;
    std::vector<std::string> arguments;
    const char* says;
};

// No server needed: a usage error ends the program before it connects.
const std::string Nowhere = "host=127.0.0.1 port=1 user=t728k";

// The first two rows give no database. In the second the clash of --import with --log must be
// reported all the same, not the missing database. In the last row --import has no file, and the
// message need only name the option.
const UsageCase UsageCases[] = {
    {"no database", {"--import", "runs.jsonl"}, "give the database to import into with --db CONNINFO (or T728K_DB)"},
    {"files to report on too", {"--import", "runs.jsonl", "--log", "runs.jsonl"}, "excludes"},
    {"a time since", {"--db", Nowhere, "--import", "runs.jsonl", "--since", "-8h"}, "excludes"},
    {"a time until", {"--db", Nowhere, "--import", "runs.jsonl", "--until", "2026-12-12"}, "excludes"},
    {"a grouping", {"--db", Nowhere, "--import", "runs.jsonl", "--by", "port"}, "excludes"},
    {"JSON", {"--db", Nowhere, "--json", "--import", "runs.jsonl"}, "excludes"},
    {"CSV", {"--db", Nowhere, "--import", "runs.jsonl", "--csv"}, "excludes"},
    {"no file", {"--db", Nowhere, "--import"}, "--import"},
};

// There is no PostgresCluster here, so these cases start no server.
class ImportUsage : public ::testing::TestWithParam<UsageCase> {
protected:
    FlashCommand command;
};

TEST_P(ImportUsage, IsAUsageErrorInOneLine)
{
    command.program = REPORT_PROGRAM;
    // The temporary stream closes at the end of this statement. The file exists and holds a valid
    // run, so a refusal cannot come from the file.
    std::ofstream(command.file("runs.jsonl")) << runLine(1) << "\n";

    const Finished run = command.run(GetParam().arguments);

    // An attempt to connect would end with status 1, so 2 also shows that the arguments were
    // refused first.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("t728k-report: ")) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Import, ImportUsage, ::testing::ValuesIn(UsageCases), RowName());

}  // namespace
