// A module's serial in the runs table of a real PostgreSQL server: stored and read back
// exactly, an earlier version's table upgraded by its owner and used by older stations
// as it was, and the station's lookup of an earlier flash, which never hangs.
#include "database/ModuleRuns.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/StallingProxy.h"

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Both have the 64 characters of a SHA-256 in hex and differ in every one, so a lookup by image
// matches at most one of them.
const std::string Image = std::string(64, 'a');
const std::string OtherImage = std::string(64, 'b');

// The runs table as the version before modules made it.
const std::string EarlierRunsTable =
    "CREATE TABLE runs (id uuid PRIMARY KEY, time timestamptz, station text, line text, port text, adapter_index int, "
    "adapter_serial text, adapter_description text, node text, image_path text, image_bytes int, image_pages int, "
    "image_sha256 text, release text, unreleased boolean NOT NULL DEFAULT false, "
    "result text CHECK (result IN ('flashed', 'failed', 'cancelled')), ended text CHECK (ended = 'unplugged'), "
    "status text, message text, seconds double precision); "
    "CREATE INDEX runs_time ON runs (time); CREATE INDEX runs_station ON runs (station);";

// What a station of that version inserts: none of the module's columns.
const std::string EarlierStationsInsert =
    "INSERT INTO runs (id, time, station, line, port, adapter_index, adapter_serial, adapter_description, node, "
    "image_path, image_bytes, image_pages, image_sha256, release, unreleased, result, ended, status, message, seconds) "
    "VALUES ('00000000-0000-4000-8000-000000000009', '2026-12-12T21:00:00Z', 'old', NULL, '1-1', 0, 'PL0001', "
    "'Zelkoran PortLink', NULL, 'T728K_01.ccy', 788, 3, '" + Image + "', NULL, false, 'flashed', NULL, "
    "'Memory Flashed', NULL, 9.5)";

// The number becomes the last digit of the id, so it must stay between 0 and 9: 10 would make the
// last group 13 digits long and the text no uuid. Run 3 gets station bench 3, port 1-3, adapter
// PL0003 and 12.25 seconds, so rows mixed up by a read differ in several fields.
RunRecord runOf(int number, const char* time, std::optional<std::string> module, const std::string& image,
                const char* result)
{
    RunRecord run;
    run.id = "00000000-0000-4000-8000-00000000000" + std::to_string(number);
    run.time = *parseIsoTime(time);
    run.station = "bench " + std::to_string(number);
    run.port = "1-" + std::to_string(number);
    run.adapterSerial = "PL000" + std::to_string(number);
    run.adapterDescription = "Zelkoran PortLink";
    run.imagePath = "T728K_01.ccy";
    run.imageBytes = 788;
    run.imagePages = 3;
    run.imageSha256 = image;
    run.module = std::move(module);
    run.scan = "required";
    run.result = result;
    // The pointer is made a string first, since == on two char pointers would compare addresses.
    run.status = std::string(result) == "flashed" ? "Memory Flashed" : "BootError4";
    // Quarters of a second are exact in binary, so a run read back from the double precision
    // column can be compared with ==.
    run.seconds = 9.25 + number;
    return run;
}

// A module flashed, failed, flashed again on another station, and flashed with another
// image; a serial that clears a terminal's line; a run with no serial where one was required.
const std::vector<RunRecord> Runs = [] {
    // Run n stands at index n - 1, and the times rise with the numbers, so a slice of this list is
    // already in the oldest-first order the lookups give. Run 3's fraction of a second shows up a
    // time cut to whole seconds.
    std::vector<RunRecord> runs{runOf(1, "2026-12-12T08:00:00Z", "SN-0001", Image, "flashed"),
                                runOf(2, "2026-12-12T09:00:00Z", "SN-0001", Image, "failed"),
                                runOf(3, "2026-12-12T10:00:00.125Z", "SN-0001", Image, "flashed"),
                                runOf(4, "2026-12-12T11:00:00Z", "SN-0001", OtherImage, "flashed"),
                                runOf(5, "2026-12-12T12:00:00Z", "\x1b[2K\rSN \"7\"", Image, "failed"),
                                runOf(6, "2026-12-12T13:00:00Z", std::nullopt, Image, "flashed")};
    runs[2].reflash = true;
    runs[2].line = "north";
    runs[3].scan = "optional";
    return runs;
}();

// GoogleTest builds the fixture anew for each test, so each one starts on a cluster of its own,
// without a runs table until storeRuns or the test's own SQL makes it. The helpers that return a
// value throw on a problem, because ASSERT works only in functions returning void.
class ModulesOnServer : public ::testing::Test {
protected:
    Database connected(const std::string& conninfo)
    {
        auto connected = Database::connect(conninfo);
        if (const auto* problem = std::get_if<std::string>(&connected))
            throw std::runtime_error(*problem);
        return std::move(std::get<Database>(connected));
    }
    Database connected() { return connected(cluster.conninfo()); }
    std::vector<RunRecord> runsOf(const std::string& module)
    {
        Database database = connected();
        auto runs = moduleRuns(database, module, {}, {});
        if (const auto* problem = std::get_if<std::string>(&runs))
            throw std::runtime_error(*problem);
        return std::get<std::vector<RunRecord>>(runs);
    }
    void storeRuns()
    {
        Database database = connected();
        ASSERT_FALSE(database.prepareRunsTable());
        ASSERT_FALSE(database.store(Runs));
    }

    PostgresCluster cluster;
};

TEST_F(ModulesOnServer, StoreEachRunsSerialScanModeAndReflashExactlyAndGiveAModulesRunsOldestFirst)
{
    storeRuns();

    EXPECT_EQ(runsOf("SN-0001"), std::vector(Runs.begin(), Runs.begin() + 4));
    EXPECT_EQ(runsOf(*Runs[4].module), std::vector{Runs[4]});
    EXPECT_EQ(cluster.query("SELECT scan, reflash FROM runs WHERE module IS NULL"),
              std::vector<std::string>{"required|f"});
    // The beginning of a stored serial finds nothing, so the lookup is no prefix search.
    EXPECT_TRUE(runsOf("SN-000").empty());
    EXPECT_TRUE(runsOf("sn-0001").empty()) << "a serial is its text exactly";
    // Within a range, the index on the serial serving.
    Database database = connected();
    // The range takes its start and leaves out its end: run 2 began at exactly 09:00 and is in,
    // run 4 at exactly 11:00 and is out, which leaves runs 2 and 3.
    const auto range = moduleRuns(database, "SN-0001", *parseIsoTime("2026-12-12T09:00Z"), *parseIsoTime("2026-12-12T11:00Z"));
    EXPECT_EQ(std::get<std::vector<RunRecord>>(range), std::vector(Runs.begin() + 1, Runs.begin() + 3));
    EXPECT_EQ(cluster.query("SELECT indexdef FROM pg_indexes WHERE indexname = 'runs_module'"),
              std::vector<std::string>{"CREATE INDEX runs_module ON public.runs USING btree (module)"});
}

TEST_F(ModulesOnServer, RefuseAScanModeTheFilesRefuse)
{
    storeRuns();
    RunRecord odd = runOf(7, "2026-12-12T14:00:00Z", "SN-0002", Image, "flashed");
    odd.scan = "always";
    Database database = connected();
    const auto refused = database.store(std::span(&odd, 1));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->refusedData) << refused->text;
}

TEST_F(ModulesOnServer, AnEarlierVersionsTableIsUpgradedByItsOwnerAndTakesTheInsertsOfOlderStations)
{
    cluster.query(EarlierRunsTable + EarlierStationsInsert);
    cluster.query("CREATE ROLE station LOGIN PASSWORD 'line-secret'; GRANT INSERT, SELECT ON runs TO station");
    const std::string station = cluster.conninfo("line-secret") + " user=station";

    // A station that does not own it keeps its runs until the owner upgrades it.
    Database byStation = connected(station);
    const auto problem = byStation.prepareRunsTable();
    ASSERT_TRUE(problem);
    // A table that an upgrade can mend must not be reported as one of foreign columns.
    EXPECT_FALSE(problem->wrongColumns);
    EXPECT_EQ(problem->text, "the table \"runs\" is an earlier version's: t728k-release init upgrades it, run as its "
                             "owner \"t728k\" (not \"station\")");
    // A report on it finds no module's runs rather than failing.
    EXPECT_TRUE(runsOf("SN-0001").empty());

    storeRuns();  // as the owner: upgraded in place, the row kept

    // The connection refused above now succeeds, so the table is looked at again on this call and
    // a running station need not reconnect.
    EXPECT_FALSE(byStation.prepareRunsTable());
    EXPECT_EQ(runsOf("SN-0001"), std::vector(Runs.begin(), Runs.begin() + 4));
    EXPECT_EQ(cluster.query("SELECT station, module, scan, reflash FROM runs WHERE station = 'old'"),
              std::vector<std::string>{"old|NULL|NULL|f"});
    // The id is the primary key, so the second insert needs another one: its last twelve digits go
    // from 9 to 10.
    cluster.query(std::string(EarlierStationsInsert).replace(EarlierStationsInsert.find("000000000009"), 12, "000000000010"));
    // Both old rows count only if reflash is false and not null: NOT of a null is null, which
    // WHERE drops.
    EXPECT_EQ(cluster.query("SELECT count(*) FROM runs WHERE station = 'old' AND NOT reflash"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(cluster.query("SELECT count(*) FROM pg_indexes WHERE indexname = 'runs_module'"),
              std::vector<std::string>{"1"});
}

TEST_F(ModulesOnServer, TheLatestFlashOfAModuleWithAnImageIsItsNewestFlashedRunOnAnyStation)
{
    storeRuns();
    // For the first case runs 1, 2 and 3 have the serial and the image; run 2 failed, and run 3 at
    // 10:00 is newer than run 1 at 08:00. Run 4 is newer still but has the other image.
    const struct {
        const char* given;
        std::string module;
        std::string image;
        std::optional<RunRecord> found;
    } cases[] = {
        {"flashed twice with the image: the newer", "SN-0001", Image, Runs[2]},
        {"flashed with the other image once", "SN-0001", OtherImage, Runs[3]},
        {"only failed", *Runs[4].module, Image, std::nullopt},
        {"never seen", "SN-9999", Image, std::nullopt},
        {"a serial is its text exactly", "SN-000", Image, std::nullopt},
    };
    for (const auto& row : cases) {
        std::string problem;
        EXPECT_EQ(latestFlash(cluster.conninfo(), row.module, row.image, &problem), row.found) << row.given;
        // Finding no flash is an answer and not a problem, so the text stays empty in the cases
        // without a run too.
        EXPECT_EQ(problem, "") << row.given;
    }
}

TEST_F(ModulesOnServer, TheLatestFlashIsNoneWithTheReasonWhenTheServerIsStoppedOrSilent)
{
    storeRuns();
    StallingProxy proxy(cluster.port());
    // libpq takes the last of a keyword given twice: the proxy's port.
    const std::string throughProxy = cluster.conninfo() + " port=" + std::to_string(proxy.port());
    ASSERT_TRUE(latestFlash(throughProxy, "SN-0001", Image)) << "found through the proxy while it forwards";

    proxy.stall();
    std::string problem;
    auto started = Clock::now();
    EXPECT_FALSE(latestFlash(throughProxy, "SN-0001", Image, &problem));
    // The lookup may use its whole limit here, so two seconds are allowed on top for the work
    // around the wait.
    EXPECT_LT(Clock::now() - started, FlashLookupLimit + std::chrono::seconds(2));
    EXPECT_EQ(problem, NoAnswerInTime);

    cluster.stop();
    started = Clock::now();
    // A stopped server's port refuses at once, so the plain limit is enough. The variable problem
    // still holds the text of the stalled lookup, and the check for "refused" shows that it was
    // replaced.
    EXPECT_FALSE(latestFlash(cluster.conninfo(), "SN-0001", Image, &problem));
    EXPECT_LT(Clock::now() - started, FlashLookupLimit);
    EXPECT_NE(problem.find("refused"), std::string::npos) << problem;
    cluster.start();
}

}  // namespace
