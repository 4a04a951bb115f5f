// t728k-flash --db and t728k-report end to end, on simulated adapters and a real
// PostgreSQL server: every run stored once and field for field as its JSON line,
// whatever the server does; the report the same from the database and the files.
#include "database/Database.h"
#include "records/RunRecord.h"
#include "tests/database/StoredRuns.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"
#include "tests/support/StallingProxy.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using flashtest::DriverLog;
using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;
using namespace std::chrono_literals;

// 3 * 256 + 20 = 788 bytes: three whole pages and a tail of 20. The tail makes a flash of this
// image write one known line to standard error, even with -q, so tests that compare or count the
// lines of err include it. ShortLastPageNote repeats these numbers and has to change with them.
const Image ThreePages = patternImage(3 * 256 + 20);
// What the command says of that image before it flashes.
const std::string ShortLastPageNote = "T728K_01.ccy: 788 bytes, 3 whole pages; the last 20 bytes are not sent";

std::vector<json> jsonLines(const std::filesystem::path& file)
{
    // json::parse throws on a line that is not complete JSON, and GoogleTest reports the exception
    // as a failure of the test. A record cut off in the file therefore cannot pass as a shorter
    // list.
    std::vector<json> objects;
    for (const std::string& line : linesOf(flashtest::contentsOf(file)))
        objects.push_back(json::parse(line));
    return objects;
}

// A report page without the lines that name where its runs came from.
std::string withoutSource(const std::string& page)
{
    // Works line by line: a title or range element is dropped only where it opens its line, and
    // whatever shares that line goes with it. A change to the line breaks of the page can break
    // the comparison.
    std::string kept;
    for (const std::string& line : linesOf(page))
        if (!line.starts_with("<title>") && !line.starts_with("<p class=\"range\">"))
            kept += line + "\n";
    return kept;
}

class RecordsOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cluster as docs/records.md tells a station to reach its database: the password in a
        // password file, where a database "elsewhere" has a wrong one.
        const std::filesystem::path passwords = command.file("pgpass");
        // libpq takes the first line that matches host, port, database and user, so the line for
        // "elsewhere" has to stand before the one that matches everything. In the other order
        // "elsewhere" would get the right password.
        std::ofstream(passwords) << "*:*:elsewhere:*:wrong\n*:*:*:*:" << PostgresCluster::Password << "\n";
        // On Unix libpq ignores a password file that its group or others can access. Without this
        // step the connections would fail for want of a password.
        std::filesystem::permissions(passwords, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The connection strings handed to the programs carry no password; libpq finds it through
        // this variable. A test can still override it with PGPASSWORD or with passfile= in the
        // string.
        command.environment["PGPASSFILE"] = passwords.string();
        command.writeFile("T728K_01.ccy", ThreePages);
        command.environment["T728K_STATION"] = "left";
        // Moves the default spool into the test's own folder: without --log the runs land in
        // state/t728k-upl/runs.jsonl there, not in the state folder of whoever runs the tests.
        command.environment["XDG_STATE_HOME"] = command.file("state").string();
    }
    Finished report(const std::vector<std::string>& arguments)
    {
        // Borrows the flash command's folder and environment for the report, so relative names
        // such as left.jsonl mean the same files to both. The program is put back afterwards
        // because tests go on calling command.run for flashing.
        const std::string flash = command.program;
        command.program = REPORT_PROGRAM;
        Finished run = command.run(arguments);
        command.program = flash;
        return run;
    }

    // GoogleTest builds a fresh fixture for each test, so a count of stored runs starts from an
    // empty server, and a test may stop the server or create its own table without touching the
    // next one.
    PostgresCluster cluster;
    FlashCommand command;
};

TEST_F(RecordsOnServer, StoresEveryRunFieldForFieldAsItsLineInTheDefaultSpool)
{
    // Three adapters, the second made to fail its identity check: a failed run has to be recorded
    // like a good one, and it alone turns the exit status into 1.
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-2.4,"
                                               "Zelkoran WireBridge:WB0002:fault=wrong-identity,Zelkoran PortLink:PL0003";
    // The database comes from the environment here and no --log is given, so this test also covers
    // the defaults that the others override.
    command.environment["T728K_DB"] = cluster.conninfoWithoutPassword();

    const Finished run = command.run({"--all", "-q"});

    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.err, ShortLastPageNote + "\n");
    const std::vector<json> lines = jsonLines(command.file("state/t728k-upl/runs.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    for (const json& line : lines) {
        // Compares parsed JSON values, so the order of the keys does not matter but a missing,
        // extra or changed field does.
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
        EXPECT_EQ(line["station"], "left");
        // Only PL0001 has a port set above, so only there is the value known. For the other two
        // the run's port has to agree with the one recorded under its adapter.
        EXPECT_EQ(line["port"], line["adapter"]["serial"] == "PL0001" ? json("1-2.4") : line["adapter"]["port"]);
    }
    // The loop looks up each line by its id and would not notice an extra row. The count does.
    EXPECT_EQ(storedRuns(cluster), 3u);
}

TEST_F(RecordsOnServer, StoresTheRunsUnderAStationRoleThatMayOnlyAddAndReadThem)
{
    // The administrator owns the table; the station may not create or alter anything.
    cluster.query(RunsTableDefinition);
    // With INSERT and SELECT alone the server refuses the role any update or delete on the table.
    // A way of storing that needed more would end in a warning, and the exact comparison of err
    // below would fail.
    cluster.query("CREATE ROLE station LOGIN PASSWORD 'station-only'");
    cluster.query("GRANT CONNECT ON DATABASE postgres TO station");
    cluster.query("GRANT INSERT, SELECT ON runs TO station");
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002";
    // libpq looks into the password file only when no password is given otherwise. The file's
    // catch-all line also matches the user "station" but holds the administrator's password, so
    // this variable has to win.
    command.environment["PGPASSWORD"] = "station-only";
    const std::string asStation =
        "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=postgres user=station";

    const Finished run = command.run({"--all", "-q", "--db", asStation});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, ShortLastPageNote + "\n");
    const std::vector<json> lines = jsonLines(command.file("state/t728k-upl/runs.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    for (const json& line : lines)
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
}

TEST_F(RecordsOnServer, KeepsEveryRunOnceWhenTheServerStopsMidRunAndStartsAgain)
{
    // Two runs end at once, two while the server is away (about 2 s in), four after it is
    // back (about 5 s in).
    command.environment["T728K_SIM_DEVICES"] =
        "Zelkoran PortLink:PL0001:fault=wrong-identity,Zelkoran PortLink:PL0002:fault=wrong-identity,"
        "Zelkoran PortLink:PL0003:unplug-at-write=2000,Zelkoran PortLink:PL0004:unplug-at-write=2000,"
        "Zelkoran PortLink:PL0005,Zelkoran PortLink:PL0006,Zelkoran PortLink:PL0007,Zelkoran PortLink:PL0008";
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    // Eight whole pages, 2048 bytes, leave no tail. The note on a short last page is therefore not
    // printed, and the two warnings about the database are all that err may hold.
    command.writeFile("T728K_01.ccy", patternImage(std::size_t{8} * 256));
    // The callback below is called again and again while the command runs, so these two variables
    // hold its progress: not stopped, stopped at a known time, started again.
    std::optional<std::chrono::steady_clock::time_point> stopped;
    bool restarted = false;

    const std::string database = cluster.conninfoWithoutPassword();
    const Finished run =
        command.runWatching({"--all", "-q", "--db", database, "--log", "runs.jsonl"}, [&](pid_t, const auto&) {
            // At least: on a loaded machine the first store may come late and take more.
            if (!stopped && storedRunsWhileStarting(cluster) >= 2) {
                // Stopped only after rows have arrived, so the command has passed its start-up
                // check and loses a database that was working.
                cluster.stop();
                stopped = std::chrono::steady_clock::now();
            } else if (stopped && !restarted && std::chrono::steady_clock::now() - *stopped > 2500ms) {
                // 2.5 s after the stop: long enough to cover the runs that end about 2 s in, short
                // enough to be over before those that end about 5 s in. Both kinds are needed to
                // see runs wait and then go out with later ones.
                cluster.start();
                restarted = true;
            }
            // True asks for more calls. Once the server is back there is nothing left to steer,
            // and the command runs on to its own end.
            return !restarted;
        });
    // Taken directly after the command returns, before the slower queries below. It is wall-clock
    // time cut to milliseconds, because it is compared with the times written in the records.
    const auto ended = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());

    ASSERT_TRUE(restarted);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::vector<json> lines = jsonLines(command.file("runs.jsonl"));
    ASSERT_EQ(lines.size(), 8u);
    for (const json& line : lines)
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
    // Runs sent again after the outage must not become second rows: eight lines, eight rows.
    EXPECT_EQ(storedRuns(cluster), 8u);
    const std::vector<std::string> warnings = linesOf(run.err);
    // One warning for the outage and one for its end, however many runs were waiting in between.
    ASSERT_EQ(warnings.size(), 2u) << run.err;
    EXPECT_TRUE(warnings[0].starts_with("t728k-flash: the database does not take the runs (")) << warnings[0];
    EXPECT_EQ(warnings[1], "t728k-flash: the database takes the runs again; sending those waiting in runs.jsonl");
    // Flashing never waited: the command ended with its last run, give or take the last
    // send. Counted from the first run's start, not the program's: its start-up is no flashing.
    double longest = 0;
    // Starts at the latest possible value, so the first record's time replaces it. A time that
    // does not parse counts as 0, the year 1970, which makes the span below enormous and fails the
    // test instead of hiding the bad record.
    std::int64_t firstStart = ended.time_since_epoch().count();
    for (const json& line : lines) {
        longest = std::max(longest, line["seconds"].get<double>());
        firstStart = std::min(firstStart, parseIsoTime(line["time"].get<std::string>()).value_or(0));
    }
    // Milliseconds divided by 1000 give seconds. If the longest run took 5 s, the whole command
    // has 6.5 s from the first start, although the server was away for 2.5 s of it. Waiting for
    // the server during the runs would exceed that.
    EXPECT_LT(static_cast<double>(ended.time_since_epoch().count() - firstStart) / 1000, longest + 1.5);
}

TEST_F(RecordsOnServer, WithTheDatabaseAwayFlashingGoesOnTheRunsWaitInTheFileAndALaterRunSendsThem)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002";
    // Stopped before the command starts. A server that cannot be reached does not keep modules
    // from being flashed, so the status below is still 0.
    cluster.stop();

    const Finished away = command.run({"--all", "-q", "--db", cluster.conninfoWithoutPassword(), "--log", "runs.jsonl"});

    EXPECT_EQ(away.exitStatus, 0) << away.err;
    const std::vector<std::string> warnings = linesOf(away.err);
    // The note on the image, one warning for the outage and one closing count for both runs.
    ASSERT_EQ(warnings.size(), 3u) << away.err;
    EXPECT_EQ(warnings[0], ShortLastPageNote);
    EXPECT_NE(warnings[1].find("Connection refused"), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[2], "t728k-flash: 2 runs only in runs.jsonl, not yet in the database: the next run with "
                           "this file and database sends them");

    cluster.start();
    // The same file and database as before, since those two decide which waiting runs are sent.
    // The file grows from two lines to four, and all four have to be in the table.
    const Finished back = command.run({"--all", "-q", "--db", cluster.conninfoWithoutPassword(), "--log", "runs.jsonl"});

    EXPECT_EQ(back.exitStatus, 0) << back.err;
    // Nothing is said about sending older runs: this command met no outage of its own.
    EXPECT_EQ(back.err, ShortLastPageNote + "\n");
    const std::vector<json> lines = jsonLines(command.file("runs.jsonl"));
    ASSERT_EQ(lines.size(), 4u);
    for (const json& line : lines)
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
}

struct RefusedCase {
    const char* given;
    std::string connection;  // after the cluster's address, database and user
    const char* says;
};

// Each text follows the cluster's own settings, and libpq takes the later of two equal keywords.
// "elsewhere" is given the wrong password by the password file, and PostgreSQL checks the password
// before it looks for the database, so that database need not exist. "nowhere" gets the right
// password and fails on its name. The third row points passfile at a file that does not exist,
// which overrides PGPASSFILE. Its text stops before the port number, which differs between
// clusters.
const RefusedCase RefusedCases[] = {
    {"a wrong password", " dbname=elsewhere", "password authentication failed"},
    {"a database that does not exist", " dbname=nowhere", "database \"nowhere\" does not exist"},
    {"no password for the connection", " passfile=/nonexistent/pgpass",
     "no password supplied (no password file line for host 127.0.0.1, port "},
};

// Adds only the parameter interface. TestWithParam would bring in ::testing::Test a second time
// beside the one RecordsOnServer derives from, and make it ambiguous.
class DatabaseRefusing : public RecordsOnServer, public ::testing::WithParamInterface<RefusedCase> {};

// Unlike a server away, a server that answers and refuses is a mistake in the settings:
// runs kept for it would wait for a database that never takes them, or reach another.
TEST_P(DatabaseRefusing, IsSaidAtTheStartOfEveryModeAndNothingIsFlashed)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";
    const std::string database = cluster.conninfoWithoutPassword() + GetParam().connection;
    for (const char* mode : {"--all", "--watch"}) {
        // Both modes run inside one test, so a failure has to name its mode.
        SCOPED_TRACE(mode);
        const Finished refused = command.run({mode, "-q", "--db", database, "--log", "runs.jsonl"});

        EXPECT_EQ(refused.exitStatus, 2) << refused.err;
        const std::vector<std::string> said = linesOf(refused.err);
        // The only line: the refusal comes before even the note on the short last page.
        ASSERT_EQ(said.size(), 1u) << refused.err;
        EXPECT_TRUE(said[0].starts_with("t728k-flash: the database refuses the connection (")) << said[0];
        EXPECT_NE(said[0].find(GetParam().says), std::string::npos) << said[0];
        EXPECT_TRUE(said[0].ends_with("): nothing flashed")) << said[0];
        EXPECT_FALSE(command.driverLog().anyCall());
        // A file made here could hold runs for a database that refuses them. Checked inside the
        // loop, so the first mode must not leave one for the second either.
        EXPECT_FALSE(std::filesystem::exists(command.file("runs.jsonl")));
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DatabaseRefusing, ::testing::ValuesIn(RefusedCases), RowName());

// ---- The station without a window: t728k-flash --watch ----------------------------

TEST_F(RecordsOnServer, StoresEveryRunOfAWatchingStationFieldForFieldAsItsLine)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-1,"
                                               "Zelkoran WireBridge:WB0002:port=1-2:fault=wrong-identity,"
                                               "Zelkoran PortLink:PL0003:port=1-3";
    command.environment["T728K_DB"] = cluster.conninfoWithoutPassword();

    const Finished run = command.interruptAfterCloses({"--watch", "--json", "-q"}, 3);

    // 130 is 128 + 2, the usual status for an end by SIGINT. It is the normal end of --watch, so
    // the failed run of the second adapter does not change it as it would with --all.
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(run.err.find("database"), std::string::npos) << run.err;
    const std::vector<json> lines = jsonLines(command.file("state/t728k-upl/runs.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    // Results may be printed in another order than they were written to the file, so both sides
    // are compared as sets. A set swallows duplicates, which is why the lines and the rows are
    // counted as well. Anything on standard output that is not JSON makes the parse throw.
    std::set<json> results;
    for (const std::string& line : linesOf(run.out))
        results.insert(json::parse(line));
    EXPECT_EQ(results, std::set<json>(lines.begin(), lines.end())) << "each result as it is stored";
    for (const json& line : lines) {
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
        EXPECT_EQ(line["station"], "left");
    }
    EXPECT_EQ(storedRuns(cluster), 3u);
}

TEST_F(RecordsOnServer, AWatchingStationSaysWhatTheDatabaseDidNotGetAndTheNextRunSendsIt)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-1";
    cluster.stop();

    const Finished away =
        command.interruptAfterCloses({"--watch", "-q", "--db", cluster.conninfoWithoutPassword(), "--log", "runs.jsonl"}, 1);

    EXPECT_EQ(away.exitStatus, 130) << away.err;
    const std::vector<std::string> warnings = linesOf(away.err);
    ASSERT_EQ(warnings.size(), 3u) << away.err;
    // When watching, these messages come without the leading "t728k-flash: " that --all puts
    // before them.
    EXPECT_TRUE(warnings[1].starts_with("the database does not take the runs (")) << warnings[1];
    EXPECT_EQ(warnings[2], "1 run only in runs.jsonl, not yet in the database: the next run with this file and database sends them");

    // Another adapter, and --all in place of --watch: the waiting run is found through the file,
    // whichever mode left it there.
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0002:port=1-1";
    cluster.start();
    const Finished back = command.run({"--all", "-q", "--db", cluster.conninfoWithoutPassword(), "--log", "runs.jsonl"});

    EXPECT_EQ(back.exitStatus, 0) << back.err;
    const std::vector<json> lines = jsonLines(command.file("runs.jsonl"));
    // One line from the watching station and one from this run. The loop then shows that both
    // reached the table.
    ASSERT_EQ(lines.size(), 2u);
    for (const json& line : lines)
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
}

// ---- A database that stops answering ----------------------------------------------

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point since)
{
    // A duration<double> without a ratio counts in seconds. The steady clock keeps the measured
    // bounds free of changes to the system time.
    return std::chrono::duration<double>(Clock::now() - since).count();
}

class RecordsThroughStallingProxy : public RecordsOnServer {
protected:
    void SetUp() override
    {
        // Needed first: it writes the password file and the image, which GoogleTest would not do
        // by itself once this SetUp overrides the base one.
        RecordsOnServer::SetUp();
        // Runs of a few real seconds: the proxy stalls well before the first run ends.
        command.environment["T728K_SIM_CLOCK"] = "realtime";
    }
    // Stalls the proxy once the program has made its first driver call: its start-up check is done.
    void stallAfterTheCheck(const std::vector<std::string>& driverLog)
    {
        // Called on every poll, so the flag keeps it to one stall. Stalling while the log is still
        // empty would hold up the start-up check, and no run would begin.
        if (!driverLog.empty() && !stalled) {
            proxy.stall();
            stalled = true;
        }
    }

    // The order of these members matters. The cluster belongs to the base class and is already
    // running when its port is read here, and throughProxy below reads the port of this proxy, so
    // it has to be declared after it.
    StallingProxy proxy{cluster.port()};
    bool stalled = false;
    // libpq takes the last of a keyword given twice: the proxy's port. A connect_timeout far
    // past every bound below, so that only the program's own limits end a wait.
    const std::string throughProxy = cluster.conninfoWithoutPassword() + " port=" + std::to_string(proxy.port()) + " connect_timeout=30";
    // The common end of the closing message. Tests put the count before it, as in "2 runs " or "1
    // run ", and for --all the program's name as well.
    const std::string onlyInTheFile = "only in runs.jsonl, not yet in the database: the next run with this file and database sends them";
};

struct StalledEndCase {
    const char* given;
    bool interrupt;  // SIGINT once the runs have ended, in the wait for the database
    double boundSeconds;  // from the runs' end, or from the interrupt; generous, so that only a hang fails
};

const StalledEndCase StalledEndCases[] = {
    {"the final wait's limit", false, 3 + 3},
    {"Ctrl+C during the final wait", true, 1.5},
};

class FlashingAllWithAStalledDatabase : public RecordsThroughStallingProxy,
                                        public ::testing::WithParamInterface<StalledEndCase> {};

TEST_P(FlashingAllWithAStalledDatabase, EndsInTimeWithTheRunsStatusNamingWhatIsOnlyInTheFile)
{
    const StalledEndCase& row = GetParam();
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002";
    std::optional<Clock::time_point> runsEnded, interrupted;

    const Finished run = command.runWatching(
        {"--all", "-q", "--db", throughProxy, "--log", "runs.jsonl"}, [&](pid_t process, const auto& lines) {
            stallAfterTheCheck(lines);
            // The driver log is what shows from outside that a run is over: one close for each of
            // the two adapters means that both have ended.
            if (!runsEnded && DriverLog::parse(lines).closes.size() == 2)
                runsEnded = Clock::now();
            // The 0.3 s let the command get from its last run into the wait for the database. A
            // signal sent at once could still meet it on the way there.
            if (row.interrupt && runsEnded && !interrupted && secondsSince(*runsEnded) > 0.3) {
                ::kill(process, SIGINT);
                interrupted = Clock::now();
            }
            // Watches until the moment the row measures from: the interrupt if the row has one,
            // the end of the runs otherwise.
            return !(row.interrupt ? interrupted : runsEnded);
        });

    ASSERT_TRUE(runsEnded);
    // Read once runWatching has returned, so it covers everything up to the end of the command.
    const double took = secondsSince(row.interrupt ? *interrupted : *runsEnded);
    // Prints the measured time on success too, so that a slow creep towards the bound can be seen
    // before the test fails.
    std::printf("t728k-flash --all with a stalled database, %s: ended %.3f s after %s\n", row.given, took,
                row.interrupt ? "the interrupt" : "the runs");
    EXPECT_LT(took, row.boundSeconds);
    // Both modules were flashed, so neither the unreachable database nor the interrupt during the
    // wait takes the status away from 0.
    EXPECT_EQ(run.exitStatus, 0) << "every module flashed: " << run.err;
    // Only the last line is compared, since warnings about the stalled database may come before
    // it.
    EXPECT_EQ(linesOf(run.err).back(), "t728k-flash: 2 runs " + onlyInTheFile) << run.err;
    EXPECT_EQ(jsonLines(command.file("runs.jsonl")).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Records, FlashingAllWithAStalledDatabase, ::testing::ValuesIn(StalledEndCases), RowName());

TEST_F(RecordsThroughStallingProxy, ASecondCtrlCEndsAWatchingStationsWaitForTheDatabaseAtOnce)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-1";
    std::optional<Clock::time_point> first, second;

    const Finished run = command.runWatching(
        {"--watch", "-q", "--db", throughProxy, "--log", "runs.jsonl"}, [&](pid_t process, const auto& lines) {
            stallAfterTheCheck(lines);
            // The first interrupt ends the watching and leaves the station waiting for a database
            // that does not answer. The second, 0.3 s later, has to end that wait, and the time is
            // measured from it.
            if (!first && DriverLog::parse(lines).closes.size() == 1) {
                ::kill(process, SIGINT);
                first = Clock::now();
            } else if (first && !second && secondsSince(*first) > 0.3) {
                ::kill(process, SIGINT);
                second = Clock::now();
            }
            return !second;
        });

    ASSERT_TRUE(second);
    const double took = secondsSince(*second);
    std::printf("t728k-flash --watch with a stalled database: ended %.3f s after the second interrupt\n", took);
    EXPECT_LT(took, 1.5);
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(linesOf(run.err).back(), "1 run " + onlyInTheFile) << run.err;
}

struct StartUpCase {
    const char* given;
    std::vector<std::string> arguments;
};

const StartUpCase StartUpCases[] = {
    {"flashing all", {"--all", "-q"}},
    {"a watching station", {"--watch", "-q"}},
};

class StartUpCheckOnAStalledDatabase : public RecordsThroughStallingProxy,
                                       public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpCheckOnAStalledDatabase, CtrlCEndsItBeforeAnythingIsSent)
{
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-1";
    // Stalled before the program starts, unlike in the tests above: here the start-up check itself
    // is what hangs.
    proxy.stall();
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--db", throughProxy, "--log", "runs.jsonl"});
    const auto started = Clock::now();
    std::optional<Clock::time_point> interrupted;

    const Finished run = command.runWatching(arguments, [&](pid_t process, const auto&) {
        // Goes by the clock alone, because no driver call is expected that could serve as a sign.
        // Half a second lets the program start and enter the check; the callback then returns
        // false, so the signal is sent once.
        if (secondsSince(started) > 0.5) {
            ::kill(process, SIGINT);
            interrupted = Clock::now();
        }
        return !interrupted;
    });

    ASSERT_TRUE(interrupted);
    EXPECT_LT(secondsSince(*interrupted), 1.5);
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    // The message after << is evaluated only when the check fails. There is then at least one
    // logged call, so front() has a line to return.
    EXPECT_FALSE(command.driverLog().anyCall()) << command.driverLog().lines.front();
}

INSTANTIATE_TEST_SUITE_P(Records, StartUpCheckOnAStalledDatabase, ::testing::ValuesIn(StartUpCases), RowName());

// ---- The report: the same from the database and from the files -------------------

TEST_F(RecordsOnServer, ReportFromTheDatabaseEqualsTheReportFromTheFiles)
{
    // Two whole pages, so this image brings no note about a short last page. With two images in
    // the folder, each command below names the one it means.
    command.writeFile("other.ccy", patternImage(std::size_t{2} * 256));
    const std::string db = cluster.conninfoWithoutPassword();
    const struct {
        const char* station;
        const char* devices;
        const char* image;
    } runs[] = {
        {"left", "Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002:fault=no-ack,Zelkoran PortLink:PL0003", "T728K_01.ccy"},
        {"left", "Zelkoran PortLink:PL0001:fault=wrong-identity,Zelkoran WireBridge:WB0004", "other.ccy"},
        {"right", "Zelkoran WireBridge:WB0005:fault=corrupt-readback,Zelkoran PortLink:PL0006", "T728K_01.ccy"},
        {"right", "Zelkoran PortLink:PL0007:fault=wrong-identity,Zelkoran PortLink:PL0008:fault=no-ack", "other.ccy"},
    };
    for (const auto& run : runs) {
        command.environment["T728K_STATION"] = run.station;
        command.environment["T728K_SIM_DEVICES"] = run.devices;
        // Each station writes its own file while all share one database, which is how the two
        // sources of the report come to hold the same runs. The status is not checked, since every
        // row contains a faulty adapter; the count below shows that nothing was lost.
        command.run({"--all", "-q", "--db", db, "--log", std::string(run.station) + ".jsonl", run.image});
    }
    // 3 + 2 + 2 + 2 adapters, one run each.
    ASSERT_EQ(storedRuns(cluster), 9u);

    // Every form: the table, JSON, CSV, and the page (written to "database.html" or "files.html").
    for (const char* by : {"station", "port", "image", "hour", "day", "week", "status"})
        for (const char* form : {"", "--json", "--csv", "--html"}) {
            // Takes the source by value and appends to that copy. An empty form stands for the
            // plain table and adds no argument. The page name has to follow --html directly, so
            // both are pushed last.
            const auto asked = [&](std::vector<std::string> source, const char* page) {
                source.insert(source.end(), {"--by", by, "--since", "-1h"});
                if (*form)
                    source.push_back(form);
                if (form == std::string("--html"))
                    source.push_back(page);
                return source;
            };
            const Finished fromDatabase = report(asked({"--db", db}, "database.html"));
            const Finished fromFiles = report(asked({"--log", "left.jsonl", "right.jsonl"}, "files.html"));
            EXPECT_EQ(fromDatabase.exitStatus, 0) << fromDatabase.err;
            EXPECT_EQ(fromDatabase.out, fromFiles.out) << by << " " << form;
            // With --html the result goes to the file and not to standard output, so the
            // comparison of out alone would say nothing. The lines naming the source are taken out
            // because they have to differ.
            if (form == std::string("--html")) {
                EXPECT_EQ(withoutSource(flashtest::contentsOf(command.file("database.html"))),
                          withoutSource(flashtest::contentsOf(command.file("files.html"))))
                    << by;
            }
        }

    const Finished table = report({"--db", db});
    const std::vector<std::string> lines = linesOf(table.out);
    // Without --by the report groups by station: the header, left, right and the total.
    ASSERT_EQ(lines.size(), 4u) << table.out;
    EXPECT_TRUE(lines[0].starts_with("station  runs  flashed  failed  cancelled  yield   median seconds  commonest failures"))
        << lines[0];
    // Of left's five adapters two have a fault, no-ack and wrong-identity: 3 of 5 is 60.0 %. The
    // median of the seconds comes next in the line and varies, so the check stops before it.
    EXPECT_TRUE(lines[1].starts_with("left     5     3        2       0          60.0 %")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("right    4     1        3       0          25.0 %")) << lines[2];
    // The three faults of right, each met once. They are checked from the end of the line because
    // the varying median stands in the middle.
    EXPECT_TRUE(lines[2].ends_with("BootError4 (1), Error No Header (1), Error On Verify Comp (1)")) << lines[2];
    // 4 of 9 is 44.4 %. The yield comes from the summed runs; the mean of 60 % and 25 % would be
    // 42.5 %.
    EXPECT_TRUE(lines[3].starts_with("total    9     4        5       0          44.4 %")) << lines[3];

    // No run is that old, so there is no group to list, but the header and the total still appear.
    const Finished nothing = report({"--db", db, "--until", "2000-01-01"});
    EXPECT_EQ(linesOf(nothing.out).size(), 2u) << "the header and the total";
}

// ---- Bad input: one line, exit 2, nothing sent, nothing written ------------------

struct BadInputCase {
    const char* given;
    bool report;  // t728k-report rather than t728k-flash
    // A function, because this table is built before any test has a cluster. The connection string
    // contains a port that is known only once the test's own cluster runs.
    std::function<std::vector<std::string>(const PostgresCluster&)> arguments;
    const char* says;
};

const auto ServerOf = [](const PostgresCluster& cluster) { return cluster.conninfoWithoutPassword(); };

// Where the wording comes from libpq or from the reading of the options, a row checks only a
// fragment such as "--db: " or "excludes". The image file serves as a file that exists but holds
// no records, and 2026-02-30 has the right form but names no day.
const BadInputCase BadInputCases[] = {
    {"a connection string libpq rejects", false, [](const PostgresCluster&) {
         return std::vector<std::string>{"--db", "host=127.0.0.1 port"}; }, "--db: missing \"=\" after \"port\""},
    {"a table of other columns", false, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster)}; }, "the table \"runs\" has other columns"},
    {"a report's connection string libpq rejects", true, [](const PostgresCluster&) {
         return std::vector<std::string>{"--db", "postgresql://[::1"}; }, "--db: "},
    {"a report on a table of other columns", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster)}; }, "the table \"runs\" has other columns"},
    {"an import into a table of other columns", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--import", "T728K_01.ccy"}; },
     "the table \"runs\" has other columns"},
    {"a report on a file that is no JSON lines", true, [](const PostgresCluster&) {
         return std::vector<std::string>{"--log", "T728K_01.ccy"}; }, "T728K_01.ccy holds no run record"},
    {"a report on a missing file", true, [](const PostgresCluster&) {
         return std::vector<std::string>{"--log", "none.jsonl"}; }, "cannot read none.jsonl: No such file or directory"},
    {"a report since a time that does not parse", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--since", "yesterday"}; },
     "--since yesterday: not a time"},
    {"a report until a date that does not exist", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--until", "2026-02-30"}; },
     "--until 2026-02-30: not a time"},
    {"a report by an unknown group", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--by", "shift"}; }, "shift"},
    {"a report from the database and files at once", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--log", "runs.jsonl"}; }, "excludes"},
    {"a report as a page and as CSV at once", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--html", "report.html", "--csv"}; }, "excludes"},
    {"a report as a page and as JSON at once", true, [](const PostgresCluster& cluster) {
         return std::vector<std::string>{"--db", ServerOf(cluster), "--json", "--html", "report.html"}; }, "excludes"},
};

class BadRecordsInput : public RecordsOnServer, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadRecordsInput, SaysWhatIsWrongInOneLineSendsNothingAndWritesNothing)
{
    const BadInputCase& row = GetParam();
    // Made for every row, also for those whose mistake lies elsewhere. It has the name the
    // programs use but other columns, and it starts empty with a single index, so anything a
    // program adds shows up in the two counts at the end.
    cluster.query("CREATE TABLE runs (id uuid PRIMARY KEY, time timestamptz, line text)");
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";
    std::vector<std::string> arguments = row.arguments(cluster);
    // The flash program needs a mode. With --all and an adapter present it would flash at once if
    // the bad input were let through.
    if (!row.report)
        arguments.push_back("--all");

    const Finished run = row.report ? report(arguments) : command.run(arguments);

    EXPECT_EQ(run.exitStatus, 2);
    const std::string program = row.report ? "t728k-report: " : "t728k-flash: ";
    EXPECT_TRUE(run.err.starts_with(program)) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(command.driverLog().anyCall()) << command.driverLog().lines.front();
    EXPECT_EQ(cluster.query("SELECT count(*) FROM runs"), (std::vector<std::string>{"0"}));
    // PRIMARY KEY creates one index by itself. A second would mean that the program had prepared
    // the table for its own use before it looked at the columns.
    EXPECT_EQ(cluster.query("SELECT count(*) FROM pg_indexes WHERE tablename = 'runs'"), (std::vector<std::string>{"1"}))
        << "an index made on the wrong table";
}

INSTANTIATE_TEST_SUITE_P(Records, BadRecordsInput, ::testing::ValuesIn(BadInputCases), RowName());

// ---- What the programs print: the stations' texts, a password --------------------

class CommandsWithoutServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        command.writeFile("T728K_01.ccy", ThreePages);
        command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";
    }
    Finished run(const char* program, const std::vector<std::string>& arguments)
    {
        // Not put back afterwards as in report() above, since each call here names its program.
        command.program = program;
        return command.run(arguments);
    }

    FlashCommand command;
};

TEST_F(CommandsWithoutServer, AReportShowsAStationsControlCharactersEscapedAndItsFormulaQuotedForASpreadsheet)
{
    // One name with every difficulty: a leading "=" that spreadsheets read as a formula, double
    // quotes that CSV has to double, an escape sequence that clears a terminal line, and a
    // carriage return.
    const std::string station = "=HYPERLINK(\"http://x\")\x1b[2K\r";
    command.environment["T728K_STATION"] = station;
    ASSERT_EQ(run(FLASH_PROGRAM, {"--all", "-q", "--log", "runs.jsonl", "T728K_01.ccy"}).exitStatus, 0);

    const Finished table = run(REPORT_PROGRAM, {"--log", "runs.jsonl"});
    EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << table.out;
    // In the table the two control characters appear as the visible texts \x1b and \x0d, and the
    // count of runs follows after the column gap.
    EXPECT_NE(table.out.find("\n=HYPERLINK(\"http://x\")\\x1b[2K\\x0d  1 "), std::string::npos) << table.out;

    const Finished csv = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--csv"});
    // The header row ends in CR LF. The field is then quoted, its inner quotes are doubled, and an
    // apostrophe stands before the "=" so that a spreadsheet takes it as text. Control characters
    // stay as they are in this form.
    EXPECT_NE(csv.out.find("\r\n\"'=HYPERLINK(\"\"http://x\"\")\x1b[2K\r\",1,"), std::string::npos) << csv.out;

    const Finished json = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--json"});
    // The variable hides the alias of the same name, but a name before :: is looked up among types
    // and namespaces only, so json::parse still means the library's. JSON has its own escapes, so
    // the name comes back unchanged.
    EXPECT_EQ(json::parse(json.out)["groups"][0]["station"], station);
}

TEST_F(CommandsWithoutServer, AReportPageGoesToItsFileAndOneThatCannotBeWrittenIsSaidInOneLine)
{
    command.environment["T728K_STATION"] = "<script>alert(1)</script>";
    ASSERT_EQ(run(FLASH_PROGRAM, {"--all", "-q", "--log", "runs.jsonl", "T728K_01.ccy"}).exitStatus, 0);

    const Finished written = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--since", "2000-01-01", "--html", "report.html"});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(written.out + written.err, "");
    std::ifstream file(command.file("report.html"));
    const std::string page{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(page.find("<g class=\"station\" data-group=\"&lt;script&gt;alert(1)&lt;/script&gt;\" data-runs=\"1\" data-flashed=\"1\""),
              std::string::npos) << page;
    // Looks for the opening tag anywhere, so the page may not contain a script of its own either.
    EXPECT_EQ(page.find("<script"), std::string::npos);

    const Finished refused = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--html", "no-such-folder/report.html"});
    // 1 and not 2: the arguments are right, and the failure is in writing the file.
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "t728k-report: cannot write no-such-folder/report.html: No such file or directory\n");
    EXPECT_EQ(refused.out, "");
}

TEST_F(CommandsWithoutServer, AReportPageChartsTheBinAskedForUnlessItWouldChartTooManyOfThem)
{
    ASSERT_EQ(run(FLASH_PROGRAM, {"--all", "-q", "--log", "runs.jsonl", "T728K_01.ccy"}).exitStatus, 0);
    // The run, and one like it six weeks later.
    nlohmann::json first = nlohmann::json::parse(linesOf(flashtest::contentsOf(command.file("runs.jsonl"))).at(0));
    // From the start of 1 November to the hour that begins at 23:00 on 12 December is 42 days, 42
    // * 24 = 1008 hours with both end hours counted. That is above the limit of 500, while 42 days
    // or 7 weeks from Monday are far below it.
    first["time"] = "2026-11-01T00:00:00.000Z";
    nlohmann::json later = first;
    later["time"] = "2026-12-12T23:00:00.000Z";
    // An id of its own, so that the copy stands for a second run and not for the first one again.
    later["id"] = "00000000-0000-4000-8000-000000000001";
    const std::string lines = first.dump() + "\n" + later.dump() + "\n";
    command.writeFile("runs.jsonl", Image(lines.begin(), lines.end()));

    const Finished byHour = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--html", "report.html", "--bin", "hour"});
    EXPECT_EQ(byHour.exitStatus, 2);
    EXPECT_EQ(byHour.err, "t728k-report: --bin hour: the runs span 1008 hours; it charts 500 hours at most (about 20 "
                          "days): narrow the range with --since and --until, or choose a wider bin (see t728k-report --help)\n");
    // Has to be checked before the loop below, which writes a page under this very name.
    EXPECT_FALSE(std::filesystem::exists(command.file("report.html")));

    for (const auto& [bin, heading] : {std::pair{"day", "per day (UTC)"}, std::pair{"week", "per week (UTC, from Monday)"}}) {
        const Finished charted = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--html", "report.html", "--bin", bin});
        EXPECT_EQ(charted.exitStatus, 0) << charted.err;
        EXPECT_NE(flashtest::contentsOf(command.file("report.html")).find(heading), std::string::npos) << bin;
    }
    const Finished withoutPage = run(REPORT_PROGRAM, {"--log", "runs.jsonl", "--bin", "day"});
    EXPECT_EQ(withoutPage.exitStatus, 2);
    EXPECT_NE(withoutPage.err.find("--bin requires --html"), std::string::npos) << withoutPage.err;
}

struct PasswordCase {
    const char* given;
    const char* program;
    bool inEnvironment;  // T728K_DB rather than --db
    std::string conninfo;
    bool warned;
};

// The first three strings cannot be parsed, and the parser's own message could quote the part it
// stumbles over. "%zz" is no valid escape. In the third, the quote after s3cr ends the value and
// leaves et' to be read as the next keyword. The last is just as malformed but has no password, so
// no warning is due.
const PasswordCase PasswordCases[] = {
    {"a report's URI with a badly escaped password", REPORT_PROGRAM, false, "postgresql://station:s3cr%zzet@db/runs",
     true},
    {"a report's URI with a badly escaped password in T728K_DB", REPORT_PROGRAM, true,
     "postgresql://station:s3cr%zzet@db/runs", true},
    {"a flash's key and value password with a stray quote", FLASH_PROGRAM, false, "host=db password='s3cr'et' user=x",
     true},
    {"a flash's bad connection string without a password", FLASH_PROGRAM, true, "host=127.0.0.1 port", false},
};

class PasswordInConnectionString : public CommandsWithoutServer,
                                   public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordInConnectionString, IsNeverPrintedAndEarnsOneWarningPointingToThePasswordFile)
{
    const PasswordCase& row = GetParam();
    std::vector<std::string> arguments;
    if (row.inEnvironment)
        command.environment["T728K_DB"] = row.conninfo;
    else
        arguments = {"--db", row.conninfo};
    // Both programs get the same bad string, but the flash program also needs a mode and an image,
    // so that the string is the only thing wrong.
    if (row.program == std::string(FLASH_PROGRAM))
        arguments.insert(arguments.end(), {"--all", "T728K_01.ccy"});

    const Finished finished = run(row.program, arguments);

    EXPECT_EQ(finished.exitStatus, 2) << finished.err;
    EXPECT_EQ(finished.err.find("s3cr"), std::string::npos) << finished.err;
    // The second half of the quoted password, which a message about a keyword without "=" would
    // name even if the first half were removed.
    EXPECT_EQ(finished.err.find("et'"), std::string::npos) << finished.err;
    std::size_t warnings = 0;
    // Counts lines and not just the presence of the text, so a warning given twice fails as well
    // as one left out.
    for (const std::string& line : linesOf(finished.err))
        warnings += line.find("~/.pgpass") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, row.warned ? 1u : 0u) << finished.err;
    EXPECT_FALSE(command.driverLog().anyCall());
}

INSTANTIATE_TEST_SUITE_P(Records, PasswordInConnectionString, ::testing::ValuesIn(PasswordCases), RowName());

}  // namespace
