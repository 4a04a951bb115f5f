// t728k-report --withdrawn as its own process on a real PostgreSQL server: the list a
// recall starts from holds exactly the flashed runs of a release that their line withdrew
// after they began, on every station, and the database alone can give it.
#include "records/RunRecord.h"
#include "releases/Releases.h"
#include "runs/FlashImage.h"
#include "runs/RunResult.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/PostgresCluster.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using flashtest::Finished;
using flashtest::FlashCommand;
using nlohmann::json;

// The fixture releases and withdraws on this line alone, and a stored run is on it unless its row
// says otherwise. Run's default points into this string, so the string must outlive the rows.
const std::string Line = "north";
const Image Pilot = patternImage(PageSize);
// Flipping the same bits in each byte keeps the size and changes the SHA-256, so both images fit
// one page and still count as two releases.
const Image Fix = [] {
    Image bytes = patternImage(PageSize);
    for (std::uint8_t& byte : bytes)
        byte ^= 0xa5;
    return bytes;
}();

constexpr std::int64_t Minute = 60 * 1000;

// SetUp connects and creates the tables, release() and withdraw() make the line's history, store()
// adds runs timed against it, and report() runs the program on the same server. The connection is
// optional because it is made in SetUp, where ASSERT can stop the test; a constructor cannot use
// it.
class WithdrawnOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text after << is evaluated only when the assertion fails, so std::get cannot throw
        // here on a good connection.
        auto connected = Database::connect(cluster.conninfo());
        ASSERT_TRUE(std::holds_alternative<Database>(connected)) << std::get<std::string>(connected);
        database.emplace(std::move(std::get<Database>(connected)));
        const auto problem = initialiseTables(*database);
        ASSERT_FALSE(problem) << problem->text;
        command.program = REPORT_PROGRAM;
        // report() passes a conninfo without the password; libpq takes it from this variable.
        command.environment["PGPASSWORD"] = PostgresCluster::Password;
    }

    std::string release(const std::string& name, const Image& bytes)
    {
        std::string sha256 = sha256Hex(bytes);
        const auto added = addRelease(*database, Line, {name, bytes, 1, sha256}, std::nullopt);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(std::holds_alternative<ReleaseEvent>(added)) << std::get<ReleaseProblem>(added).text;
        return sha256;
    }
    // Withdrawn now: when, in milliseconds since 1970, as the server stored it.
    std::int64_t withdraw(const std::string& sha256)
    {
        const auto withdrawn = withdrawRelease(*database, Line, sha256, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<Withdrawn>(withdrawn)) << std::get<ReleaseProblem>(withdrawn).text;
        // The runs are timed against the server's clock, not the test's. floor drops the part of a
        // millisecond: a withdrawal at 5000.7 ms gives 5000, so a run at the result minus 1 surely
        // began before it.
        return std::stoll(cluster.query("SELECT floor(extract(epoch FROM time) * 1000)::bigint FROM releases "
                                        "WHERE action = 'withdraw' ORDER BY number DESC LIMIT 1")
                              .at(0));
    }

    // A run as a station of `line` stores it; the adapter's serial number tells it apart.
    struct Run {
        const char* serial;
        std::int64_t time;
        const std::string* release;  // nullptr: an image let through, unreleased
        const char* result = "flashed";
        const char* line = Line.c_str();
        const char* station = "left";
    };
    void store(const std::vector<Run>& runs)
    {
        std::vector<RunRecord> records;
        for (const Run& run : runs) {
            RunRecord record;
            char id[40];
            // `stored` carries the count over from earlier calls, so no id repeats: the first
            // run's ends in 000000000000, the eighth's in 000000000007.
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zx", records.size() + stored);
            record.id = id;
            record.time = run.time;
            record.station = run.station;
            record.line = run.line;
            record.port = "1-2.4";
            record.adapterSerial = run.serial;
            record.adapterDescription = "Zelkoran PortLink";
            // An unreleased run gets the pilot image too: its SHA-256 is that of the withdrawn
            // release while its own release stays unset, so a list made by image alone would
            // include it and fail the test.
            const bool pilot = !run.release || *run.release == pilotSha256;
            record.imagePath = pilot ? "pilot.ccy" : "fix.ccy";
            record.imageBytes = PageSize;
            record.imagePages = 1;
            record.imageSha256 = pilot ? pilotSha256 : fixSha256;
            if (run.release)
                record.release = *run.release;
            record.unreleased = !run.release;
            record.result = run.result;
            record.seconds = 2.3;
            records.push_back(record);
        }
        ASSERT_FALSE(database->store(records));
        stored += records.size();
    }

    Finished report(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--db", cluster.conninfoWithoutPassword(), "--withdrawn"});
        return command.run(arguments);
    }
    // The serial numbers the list names, in its order.
    static std::vector<std::string> serialsListed(const Finished& listed)
    {
        std::vector<std::string> serials;
        // Named, so that the loop's reference into it stays valid. Output that is not JSON, or
        // lacks a key, throws and fails the test instead of passing for an empty list.
        const json parsed = json::parse(listed.out);
        for (const json& run : parsed.at("withdrawn"))
            serials.push_back(run.at("adapter").get<std::string>());
        return serials;
    }

    // Declared before the connection and so destroyed after it: the server outlives its client.
    PostgresCluster cluster;
    std::optional<Database> database;
    std::size_t stored = 0;
    FlashCommand command;
    std::string pilotSha256 = sha256Hex(Pilot);
    std::string fixSha256 = sha256Hex(Fix);
};

std::string timeText(std::int64_t milliseconds)
{
    return isoTime(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(milliseconds)));
}

TEST_F(WithdrawnOnServer, ListsExactlyTheFlashedRunsOfAReleaseThatBeganBeforeItsLineWithdrewIt)
{
    release("pilot.ccy", Pilot);
    const std::int64_t withdrawn = withdraw(pilotSha256);
    release("fix.ccy", Fix);
    // Only A1 and A2 belong in the list. A2 sits on the edge, 1 ms before the withdrawal, and on
    // another station. Each other row misses a condition: A3 failed, A4 is of a line that withdrew
    // nothing, A5 has no release, A6 began a minute too late, and the fix of B1 and B2 is never
    // withdrawn.
    store({{"A1", withdrawn - 10 * Minute, &pilotSha256},
           {"A2", withdrawn - 1, &pilotSha256, "flashed", "north", "right"},
           {"A3", withdrawn - 5 * Minute, &pilotSha256, "failed"},
           {"A4", withdrawn - 5 * Minute, &pilotSha256, "flashed", "south"},
           {"A5", withdrawn - 5 * Minute, nullptr},
           {"A6", withdrawn + Minute, &pilotSha256},
           {"B1", withdrawn + 2 * Minute, &fixSha256},
           {"B2", withdrawn - 20 * Minute, &fixSha256}});

    struct Case {
        const char* given;
        std::vector<std::string> range;
        std::vector<std::string> listed;
    };
    // The cut at 5 minutes before the withdrawal falls between A1, at 10 minutes, and A2, at 1 ms,
    // so each bound keeps exactly one of them.
    const Case cases[] = {
        {"every run", {}, {"A1", "A2"}},
        {"since a time between them", {"--since", timeText(withdrawn - 5 * Minute)}, {"A2"}},
        {"until a time between them", {"--until", timeText(withdrawn - 5 * Minute)}, {"A1"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.given);
        std::vector<std::string> arguments = row.range;
        arguments.push_back("--json");
        const Finished listed = report(arguments);
        // Stops before parsing, since a failed command need not have printed JSON.
        ASSERT_EQ(listed.exitStatus, 0) << listed.err;
        EXPECT_EQ(serialsListed(listed), row.listed) << listed.out;
    }

    // A release is named by its line, its image's name and the first 12 characters of its SHA-256.
    const std::string name = "north pilot.ccy " + pilotSha256.substr(0, 12);
    const json first = json::parse(report({"--json"}).out).at("withdrawn").at(0);
    // Compared as a whole, so a key added to the output fails here as well. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(first, (json{{"station", "left"},
                           {"port", "1-2.4"},
                           {"adapter", "A1"},
                           {"time", timeText(withdrawn - 10 * Minute)},
                           {"line", "north"},
                           {"release", name},
                           {"sha256", pilotSha256}}));
    const Finished table = report({});
    EXPECT_EQ(table.out, "station  port   adapter  time                      release\n"
                         "left     1-2.4  A1       " + timeText(withdrawn - 10 * Minute) + "  " + name + "\n"
                         "right    1-2.4  A2       " + timeText(withdrawn - 1) + "  " + name + "\n");
    EXPECT_EQ(report({"--csv"}).out, "station,port,adapter,time,release\r\n"
                                     "left,1-2.4,A1," + timeText(withdrawn - 10 * Minute) + "," + name + "\r\n"
                                     "right,1-2.4,A2," + timeText(withdrawn - 1) + "," + name + "\r\n");
}

// The test starts no server: the arguments alone must be enough to refuse, with exit status 2,
// nothing on standard output and the reason on standard error.
TEST(WithdrawnReport, IsAUsageErrorWithoutTheDatabaseOrBesideAGroupingOrAPage)
{
    struct Case {
        const char* given;
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {"files only", {"--withdrawn", "--log", "runs.jsonl"}, "--withdrawn needs the database"},
        {"no database at all", {"--withdrawn"}, "--withdrawn needs the database"},
        {"a grouping", {"--withdrawn", "--db", "dbname=x", "--by", "release"}, "--by"},
        {"a page", {"--withdrawn", "--db", "dbname=x", "--html", "report.html"}, "--html"},
    };
    FlashCommand command;
    command.program = REPORT_PROGRAM;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.given);
        const Finished refused = command.run(row.arguments);
        EXPECT_EQ(refused.exitStatus, 2) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(refused.err.starts_with("t728k-report: ")) << refused.err;
        EXPECT_NE(refused.err.find(row.says), std::string::npos) << refused.err;
    }
}

}  // namespace
