// The shipper against a real PostgreSQL server: every record stored once, in the
// file's order, whatever happens to the server meanwhile.
#include "database/RecordShipper.h"
#include "database/RunRecords.h"
#include "runs/Latch.h"
#include "tests/database/StoredRuns.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/RowName.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/StallingProxy.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a test that passes never waits for it.
constexpr auto Patience = 20s;

// The zeros in front pad the number to twelve digits, so ids sort as their numbers do and ORDER BY
// id gives the order of the runs. The text has 36 characters and fits the buffer with its end.
std::string idOf(int number)
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", number);
    return id;
}

// One record as the spool holds it, without the newline: add puts that in, and a test that writes
// a spool itself must add it. The seconds follow the number, 2.5 for run 2, so a value stored with
// the wrong run shows.
std::string lineOf(int number)
{
    return R"({"id":")" + idOf(number) + R"(","time":"2026-12-12T21:32:07.208Z","station":"bench-1","port":null,)"
           R"("adapter":{"index":0,"serial":"PL0001","description":"Zelkoran PortLink","node":null},)"
           R"("image":{"path":"T728K_01.ccy","bytes":788,"pages":3,"sha256":"00"},)"
           R"("result":"flashed","status":"Memory Flashed","message":null,"seconds":)" +
           std::to_string(number) + ".5}";
}

// The shipper calls back from a thread of its own, so warnings is filled under the mutex and the
// waits below read it through a locked copy. Each shipper is a local of its test or helper: it
// must end before the fixture, whose mutex and warnings its callback uses.
class ShipperToServer : public ::testing::Test {
protected:
    std::unique_ptr<RecordShipper> startShipper(const std::string& conninfo) { return startShipper(conninfo, spool); }
    std::unique_ptr<RecordShipper> startShipper(const std::string& conninfo, const std::filesystem::path& at)
    {
        auto started = RecordShipper::start(at, conninfo, [this](const std::string& text) {
            const std::lock_guard lock(mutex);
            warnings.push_back(text);
        });
        if (auto* problem = std::get_if<std::string>(&started))
            throw std::runtime_error(*problem);
        return std::move(std::get<std::unique_ptr<RecordShipper>>(started));
    }
    std::vector<std::string> storedIds() const { return cluster.query("SELECT id FROM runs ORDER BY id"); }
    std::vector<std::string> idsUpTo(int last) const
    {
        std::vector<std::string> ids;
        for (int number = 1; number <= last; ++number)
            ids.push_back(idOf(number));
        return ids;
    }
    // Waits until the server has stored the first `count` runs.
    bool waitForStored(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (storedIdsOnceMade() != idsUpTo(count) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // Asked once more after the loop, so that a run stored just as the time ran out still
        // counts. The ids must match exactly: a run beyond count fails the wait.
        return storedIdsOnceMade() == idsUpTo(count);
    }
    std::vector<std::string> storedIdsOnceMade() const
    {
        // A shipper makes the table in its own time, and selecting from it earlier would be an
        // error, so the catalogue is asked first.
        if (cluster.query("SELECT count(*) FROM pg_tables WHERE tablename = 'runs'") == std::vector<std::string>{"0"})
            return {};
        return storedIds();
    }
    std::vector<std::string> warningsSoFar()
    {
        const std::lock_guard lock(mutex);
        return warnings;
    }
    // Waits until the other thread has warned `count` times.
    bool waitForWarnings(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (warningsSoFar().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return warningsSoFar().size() >= count;
    }

    PostgresCluster cluster;
    ScratchFolder scratch;
    // Built from scratch, which therefore has to be declared above it. The folder state does not
    // exist yet: the shipper makes it, or a test that writes the spool beforehand.
    const std::filesystem::path spool = scratch.path() / "state" / "runs.jsonl";
    std::mutex mutex;
    std::vector<std::string> warnings;
};

TEST_F(ShipperToServer, StoresEveryRecordOnceInTheFilesOrderAndSkipsACorruptLineNamingIt)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    shipper->add(lineOf(2).substr(0, 50));
    shipper->add(lineOf(2));
    shipper->add(lineOf(3));

    // finish returns the number of runs still unsent. The corrupt line holds no run, so it does
    // not count.
    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), idsUpTo(3));
    EXPECT_EQ(cluster.query("SELECT seconds FROM runs ORDER BY id"), (std::vector<std::string>{"1.5", "2.5", "3.5"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{spool.string() + " line 2 skipped: not JSON"}));
}

TEST_F(ShipperToServer, KeepsTheRecordsWhileTheServerIsAwayAndSendsThemWhenItIsBack)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    shipper->add(lineOf(2));
    cluster.stop();
    shipper->add(lineOf(3));
    shipper->add(lineOf(4));
    // Without this wait the server could be back before the sender noticed that it was gone, and
    // the two warnings checked below would not come.
    ASSERT_TRUE(waitForWarnings(1));
    cluster.start();
    shipper->add(lineOf(5));

    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), idsUpTo(5));
    ASSERT_EQ(warnings.size(), 2u) << "one when it went, one when it came back";
    EXPECT_TRUE(warnings[0].starts_with("the database does not take the runs (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("); they wait in " + spool.string())) << warnings[0];
    EXPECT_EQ(warnings[1], "the database takes the runs again; sending those waiting in " + spool.string());
}

TEST_F(ShipperToServer, LeavesWhatItCouldNotSendToTheNextShipperOnTheSameFile)
{
    cluster.stop();
    auto away = startShipper(cluster.conninfo());
    away->add(lineOf(1));
    away->add(lineOf(2));
    // The wait is short because it cannot succeed: the server is down, and both runs have to be
    // reported as left.
    EXPECT_EQ(away->finish(300ms), 2u);
    away.reset();

    cluster.start();
    auto back = startShipper(cluster.conninfo());
    back->add(lineOf(3));
    EXPECT_EQ(back->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(3));

    // A lost position only sends the records again: the table keeps each once.
    std::filesystem::remove(RecordShipper::positionFileOf(spool));
    EXPECT_EQ(startShipper(cluster.conninfo())->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(3));
}

// Runs a station kept for one database never reach another that a later station on the
// same spool names: they are set aside for their own database, said once with the import.
class ShipperAfterAnotherDatabase : public ShipperToServer {
protected:
    // Leaves lines 1 and 2 unsent in the spool, recorded for `conninfo`'s database.
    void leaveTwoRunsFor(const std::string& conninfo)
    {
        auto away = startShipper(conninfo);
        away->add(lineOf(1));
        away->add(lineOf(2));
        EXPECT_EQ(away->finish(300ms), 2u);
    }
    std::string linesOf(const std::filesystem::path& file) const
    {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }
    std::filesystem::path setAsideFile() const
    {
        // The name goes on after the prefix with a part that the test does not know, so the folder
        // is searched. With no such file an empty path comes back, and the checks that follow fail
        // instead of reading past the vector's end.
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(spool.parent_path()))
            if (entry.path().filename().string().starts_with("runs.jsonl.for-"))
                found.push_back(entry.path());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::filesystem::path() : found.front();
    }
    // Checks that the new shipper stored its own run 3 alone and set lines 1 and 2 aside.
    void expectOnlyItsOwnRunStored(const std::string& owner)
    {
        auto shipper = startShipper(cluster.conninfo());
        shipper->add(lineOf(3));
        EXPECT_EQ(shipper->finish(Patience), 0u);
        EXPECT_EQ(storedIds(), std::vector<std::string>{idOf(3)});

        const std::filesystem::path aside = setAsideFile();
        EXPECT_EQ(linesOf(aside), lineOf(1) + '\n' + lineOf(2) + '\n');
        EXPECT_EQ(std::filesystem::status(aside).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const auto said = warningsSoFar();
        // Both runs are told in one warning. ASSERT stops here if there is none, since the next
        // line dereferences what it finds.
        ASSERT_EQ(std::ranges::count_if(said, [](const std::string& text) { return text.find("set aside") != std::string::npos; }), 1);
        const std::string& warning = *std::ranges::find_if(said, [](const std::string& text) { return text.find("set aside") != std::string::npos; });
        EXPECT_NE(warning.find("2 runs recorded for the database " + owner), std::string::npos) << warning;
        EXPECT_NE(warning.find("--import " + aside.string()), std::string::npos) << warning;

        // Started again, the new shipper sets nothing more aside and sends nothing twice.
        warnings.clear();
        EXPECT_EQ(startShipper(cluster.conninfo())->finish(Patience), 0u);
        EXPECT_EQ(storedIds(), std::vector<std::string>{idOf(3)});
        EXPECT_EQ(linesOf(aside), lineOf(1) + '\n' + lineOf(2) + '\n');
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
};

TEST_F(ShipperAfterAnotherDatabase, SetsAsideTheRunsKeptForAWrongPortAndSendsOnlyItsOwn)
{
    // Nothing listens on this port, so the two runs stay unsent, and the port becomes part of the
    // name by which the warning calls their database.
    const int wrongPort = freeLocalPort();
    leaveTwoRunsFor("host=127.0.0.1 port=" + std::to_string(wrongPort) + " dbname=factory user=t728k");
    expectOnlyItsOwnRunStored("127.0.0.1 " + std::to_string(wrongPort) + " factory");
}

TEST_F(ShipperAfterAnotherDatabase, SetsAsideTheRunsOfADatabaseSinceReplacedAtTheSameAddress)
{
    // The key one_row can only be true, so the table holds one row at most. The id is set by hand
    // because the warning checked at the end quotes it.
    cluster.query("CREATE TABLE database_identity (id uuid NOT NULL DEFAULT gen_random_uuid(), "
                  "one_row boolean PRIMARY KEY DEFAULT true CHECK (one_row)); "
                  "INSERT INTO database_identity VALUES ('11111111-1111-4111-8111-111111111111')");
    // The shipper learns the id as it stores a run, then the server goes away with two runs unsent.
    {
        auto shipper = startShipper(cluster.conninfo());
        // Run 9 is there only to make a successful store happen. Its number lies outside 1 to 3,
        // and its row is deleted before the runs that matter are compared.
        shipper->add(lineOf(9));
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (storedIdsOnceMade().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(storedIdsOnceMade(), std::vector<std::string>{idOf(9)});
        cluster.stop();
        shipper->add(lineOf(1));
        shipper->add(lineOf(2));
        EXPECT_EQ(shipper->finish(300ms), 2u);
    }
    // Back as another database: a restore elsewhere, a staging copy put in its place.
    cluster.start();
    // Host, port and database name stay the same; only the id tells the shipper that this is
    // another database.
    cluster.query("DELETE FROM runs; UPDATE database_identity SET id = '22222222-2222-4222-8222-222222222222'");
    expectOnlyItsOwnRunStored("127.0.0.1 " + std::to_string(cluster.port()) + " " + PostgresCluster::Database +
                              " (id 11111111-1111-4111-8111-111111111111)");
}

TEST_F(ShipperAfterAnotherDatabase, TakesTheUnsentRunsOfASpoolThatNamesNoDatabaseAsItsOwn)
{
    // Left by an earlier version, which named no database beside its spool.
    std::filesystem::create_directories(spool.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the shipper finds the
    // file complete.
    std::ofstream(spool) << lineOf(1) << '\n' << lineOf(2) << '\n';

    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(3));
    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(3));
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

TEST_F(ShipperToServer, StartsALineOfItsOwnAfterALineCutShort)
{
    std::filesystem::create_directories(spool.parent_path());
    std::ofstream(spool) << lineOf(1) << '\n' << lineOf(2).substr(0, 70);

    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(3));
    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), (std::vector<std::string>{idOf(1), idOf(3)}));
    EXPECT_EQ(warnings, (std::vector<std::string>{spool.string() + " line 2 skipped: not JSON"}));
}

TEST_F(ShipperToServer, TakesABurstFromManyThreadsAtOnce)
{
    constexpr int Runs = 64;
    auto shipper = startShipper(cluster.conninfo());
    Latch ready(Runs);
    std::vector<std::jthread> runs;
    for (int number = 1; number <= Runs; ++number)
        runs.emplace_back([&, number] {
            // Holds every thread until all 64 have started, so the calls to add fall together.
            ready.arrive_and_wait();
            shipper->add(lineOf(number));
        });
    // Destroying a jthread joins it, so each add has returned before finish begins to count.
    runs.clear();

    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(Runs));
    // The text after << is evaluated only when the check fails, so front is not called on an empty
    // vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ShipperToServer, RefusesATableOfOtherColumnsAndKeepsTheRecords)
{
    cluster.query("CREATE TABLE runs (id uuid PRIMARY KEY, time timestamptz)");
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    // The sender checks the table on its own thread: a finish before that would say nothing.
    ASSERT_TRUE(waitForWarnings(1));

    EXPECT_EQ(shipper->finish(500ms), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("other columns"), std::string::npos) << warnings[0];
    EXPECT_EQ(cluster.query("SELECT count(*) FROM runs"), (std::vector<std::string>{"0"}));
}

// ---- A server that stops answering ------------------------------------------------

class ShipperThroughStallingProxy : public ShipperToServer {
protected:
    StallingProxy proxy{cluster.port()};
    // libpq takes the last of a keyword given twice: the proxy's port.
    const std::string throughProxy = cluster.conninfo() + " port=" + std::to_string(proxy.port());
};

TEST_F(ShipperThroughStallingProxy, ConnectingGivesUpWhenTheServerNeverAnswersTheStartUp)
{
    proxy.stall();
    const auto began = std::chrono::steady_clock::now();

    // libpq's connect_timeout covers the wait for the server's answer as well as the opening of
    // the socket. It gives up after about 2 seconds, and 4 leave room for a slow machine.
    const auto connected = Database::connect(throughProxy + " connect_timeout=2");

    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(std::holds_alternative<std::string>(connected));
    EXPECT_LT(took.count(), 4.0);
}

// limit and cutAfter are what finish is given; bound is the test's own measure of a hang and has
// to lie beyond the moment at which the case should end.
struct StalledFinishCase {
    const char* given;
    std::chrono::milliseconds limit;
    std::optional<std::chrono::milliseconds> cutAfter;  // the caller cuts the wait this long after it began
    std::chrono::seconds bound;                         // generous: past it, a hang
};

const StalledFinishCase StalledFinishCases[] = {
    {"the final wait's limit", LastRunsWait, std::nullopt, 6s},
    {"a cut during a long wait", 20s, 300ms, 2s},
};

class FinishWithAStalledServer : public ShipperThroughStallingProxy,
                                 public ::testing::WithParamInterface<StalledFinishCase> {};

TEST_P(FinishWithAStalledServer, ReturnsInTimeAndLeavesTheUnsentRunInTheSpool)
{
    const StalledFinishCase& row = GetParam();
    auto shipper = startShipper(throughProxy);
    shipper->add(lineOf(1));
    // Run 1 goes through first, so the connection stands and the table exists when the proxy
    // stalls; run 2 then meets a server that falls silent in the middle of its work.
    ASSERT_TRUE(waitForStored(1));
    proxy.stall();
    shipper->add(lineOf(2));
    std::this_thread::sleep_for(200ms);  // the sender's INSERT is on its way and stays unanswered

    const auto began = std::chrono::steady_clock::now();
    // finish runs on another thread so that this one can watch the time. The lambda refers to
    // locals of the test, so get below must return before they go.
    auto finishing = std::async(std::launch::async, [&] {
        return shipper->finish(row.limit, [&] {
            return row.cutAfter && std::chrono::steady_clock::now() - began > *row.cutAfter;
        });
    });
    const bool inTime = finishing.wait_for(row.bound) == std::future_status::ready;
    if (!inTime)
        proxy.resume();  // lets the sender's statement end, so that the test fails instead of hanging
    const std::size_t left = finishing.get();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    std::printf("finish with a stalled server, %s: %.3f s\n", row.given, took.count());
    EXPECT_TRUE(inTime) << "finish took " << took.count() << " s";
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(storedIds(), idsUpTo(1));
}

INSTANTIATE_TEST_SUITE_P(Records, FinishWithAStalledServer, ::testing::ValuesIn(StalledFinishCases), RowName());

// ---- The spool rotated, cut or on a full disk mid-shift --------------------------

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RotationCase {
    const char* given;
    void (*rotate)(const std::filesystem::path& spool);
};

const RotationCase Rotations[] = {
    {"renamed as logrotate's create does", [](const std::filesystem::path& spool) {
         std::filesystem::rename(spool, spool.string() + ".1");
         std::ofstream(spool).close();
     }},
    {"renamed without a new file", [](const std::filesystem::path& spool) {
         std::filesystem::rename(spool, spool.string() + ".1");
     }},
    {"deleted", [](const std::filesystem::path& spool) { std::filesystem::remove(spool); }},
};

class RotatedSpool : public ShipperToServer, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotatedSpool, SendsEveryRunOnceAndTheFileAtThePathGetsTheNewRuns)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    ASSERT_TRUE(waitForStored(1));
    cluster.stop();
    shipper->add(lineOf(2));
    // The warning shows that the sender has met the stopped server, so run 2 is still unsent when
    // the spool is moved away.
    ASSERT_TRUE(waitForWarnings(1));

    // In the deleted case no path leads to run 2 any more; a descriptor opened earlier still does,
    // since the system keeps a file until the last one is closed.
    GetParam().rotate(spool);
    shipper->add(lineOf(3));
    cluster.start();
    shipper->add(lineOf(4));

    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(4)) << "the run left in the old file among them";
    // Runs 1 and 2 stay out of the new file: it begins with the first run added after the
    // rotation.
    EXPECT_EQ(contentsOf(spool), lineOf(3) + "\n" + lineOf(4) + "\n");
    EXPECT_EQ(warnings.size(), 2u) << "the server going and coming back only: " << warnings.back();
}

INSTANTIATE_TEST_SUITE_P(Spool, RotatedSpool, ::testing::ValuesIn(Rotations), RowName());

TEST_F(ShipperToServer, StartsAgainAtTheStartOfASpoolRotatedWhileItWasNotRunning)
{
    auto first = startShipper(cluster.conninfo());
    first->add(lineOf(1));
    ASSERT_EQ(first->finish(Patience), 0u);
    first.reset();
    // The new file is longer than the old one's saved position: only the file's identity tells them apart.
    std::filesystem::rename(spool, spool.string() + ".1");
    // The three lines are equally long, so the old position is exactly where the second new line
    // starts. Taken for the new file, it would pass over run 2 without any sign of an error.
    std::ofstream(spool) << lineOf(2) << '\n' << lineOf(3) << '\n';
    cluster.query("DELETE FROM runs");

    EXPECT_EQ(startShipper(cluster.conninfo())->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{idOf(2), idOf(3)})) << "the new file read from its start";
}

TEST_F(ShipperToServer, SaysHowManyUnsentRunsASpoolCutShortTookAndStoresTheRunsAfter)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    ASSERT_TRUE(waitForStored(1));
    cluster.stop();
    shipper->add(lineOf(2));
    shipper->add(lineOf(3));
    ASSERT_TRUE(waitForWarnings(1));

    // logrotate's copytruncate: the copy is a file the shipper cannot know.
    std::filesystem::copy_file(spool, spool.string() + ".1");
    // The file keeps its identity and loses its content. Run 1 was stored before, so runs 2 and 3
    // are the two that the warning counts.
    std::filesystem::resize_file(spool, 0);
    // Run 4 has the length of run 1, so the cut file grows back to exactly the position reached
    // before; a comparison with the size made only after this would miss the cut.
    shipper->add(lineOf(4));
    cluster.start();
    shipper->add(lineOf(5));

    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{idOf(1), idOf(4), idOf(5)}));
    const auto cutTold = std::ranges::find_if(warnings, [](const std::string& text) { return text.find("cut") != std::string::npos; });
    ASSERT_NE(cutTold, warnings.end());
    EXPECT_EQ(*cutTold, spool.string() + " was cut short while in use (rotated with copytruncate?): 2 runs not yet in the "
                                         "database went with it; sending on from its new start");
}

// ---- A spool of many runs waiting, counted without being held ---------------------

// More runs than a batch and a block of the reader hold.
constexpr int ManyRuns = 2500;

class ShipperOnABigSpool : public ShipperToServer {
protected:
    // Runs 1 to ManyRuns, and after every `oftenNot` of them a line that holds none.
    void writeSpool(int oftenNot = ManyRuns + 1)
    {
        std::filesystem::create_directories(spool.parent_path());
        std::ofstream file(spool);
        // With 1000 the extra lines come after runs 1000 and 2000, which makes 2502 lines with
        // 2500 runs. The default is one more than the last number and divides none of them, so
        // every line is a run.
        for (int number = 1; number <= ManyRuns; ++number)
            file << lineOf(number) << '\n' << (number % oftenNot == 0 ? "not a run\n" : "");
    }
};

TEST_F(ShipperOnABigSpool, SaysEveryRunLeftAndNoLineThatHoldsNone)
{
    writeSpool(1000);
    const std::string nobodyListens = "host=127.0.0.1 port=" + std::to_string(freeLocalPort()) + " user=t728k";
    const auto shipper = startShipper(nobodyListens);
    shipper->add(lineOf(ManyRuns + 1));

    // 2500 runs from the file and the one added make 2501; the two lines without a run do not
    // count.
    EXPECT_EQ(shipper->finish(300ms), ManyRuns + 1u);
}

TEST_F(ShipperOnABigSpool, SaysHowManyOfItsRunsACutTook)
{
    writeSpool();
    cluster.stop();
    auto shipper = startShipper(cluster.conninfo());
    ASSERT_TRUE(waitForWarnings(1)) << "the sender has counted the spool, then tried the server";
    // This run comes after the first count, so the number in the warning, 2501, has to include it.
    shipper->add(lineOf(ManyRuns + 1));

    std::filesystem::copy_file(spool, spool.string() + ".1");
    std::filesystem::resize_file(spool, 0);
    shipper->add(lineOf(ManyRuns + 2));
    cluster.start();

    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(storedIds(), std::vector<std::string>{idOf(ManyRuns + 2)});
    const auto cutTold = std::ranges::find_if(warnings, [](const std::string& text) { return text.find("cut") != std::string::npos; });
    ASSERT_NE(cutTold, warnings.end());
    EXPECT_EQ(*cutTold, spool.string() + " was cut short while in use (rotated with copytruncate?): " +
                            std::to_string(ManyRuns + 1) +
                            " runs not yet in the database went with it; sending on from its new start");
}

TEST_F(ShipperToServer, WarnsOfASkippedLineOnceHoweverOftenItTriesTheServer)
{
    std::filesystem::create_directories(spool.parent_path());
    std::ofstream(spool) << lineOf(1).substr(0, 50) << '\n' << lineOf(2) << '\n';
    const std::string nobodyListens = "host=127.0.0.1 port=" + std::to_string(freeLocalPort()) + " user=t728k";

    const auto shipper = startShipper(nobodyListens);
    ASSERT_TRUE(waitForWarnings(1));
    // Long enough for several more tries at the server, each reading the spool again.
    EXPECT_EQ(shipper->finish(1500ms), 1u);

    EXPECT_EQ(std::ranges::count(warnings, spool.string() + " line 1 skipped: not JSON"), 1) << warnings.size();
}

// The spool on a small disk of the test's own.
class ShipperOnASmallDisk : public ShipperToServer {
protected:
    // Members go in reverse order, so the disk is taken down before the folder it lies in is
    // removed.
    ScratchFolder place;
    SmallFilesystem disk{place.path() / "disk"};
};

TEST_F(ShipperOnASmallDisk, SaysARunTheFullDiskRefusedAndSendsItOnceThereIsRoom)
{
    ASSERT_TRUE(disk.ready());
    // Started while there is still room, since the disk is filled only to refuse the run.
    const auto shipper = startShipper(cluster.conninfo(), disk.file("runs.jsonl"));
    disk.fill();

    const auto refused = shipper->add(lineOf(1));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("No space left on device"), std::string::npos) << *refused;
    disk.free();
    // The refused run was not lost: the file ends up with run 1 before run 2, so what could not be
    // written goes in first once there is room.
    EXPECT_FALSE(shipper->add(lineOf(2)));

    EXPECT_EQ(shipper->finish(Patience), 0u);
    EXPECT_EQ(shipper->unwritten(), 0u);
    EXPECT_EQ(storedIds(), idsUpTo(2));
    EXPECT_EQ(contentsOf(disk.file("runs.jsonl")), lineOf(1) + "\n" + lineOf(2) + "\n");
}

TEST_F(ShipperOnASmallDisk, CountsARunTheDiskNeverTookAsLostNotAsWaitingInTheFile)
{
    ASSERT_TRUE(disk.ready());
    const auto shipper = startShipper(cluster.conninfo(), disk.file("runs.jsonl"));
    disk.fill();

    EXPECT_TRUE(shipper->add(lineOf(1)));

    // finish counts what waits in the file, and this run never reached it. It shows in unwritten
    // instead, so a caller who wants to know of every run not stored has to look at both.
    EXPECT_EQ(shipper->finish(500ms), 0u);
    EXPECT_EQ(shipper->unwritten(), 1u);
}

// ---- Files another local user of the folder could reach ---------------------------

constexpr auto OwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::filesystem::perms permissionsOf(const std::filesystem::path& path)
{
    // symlink_status does not follow a link, so the answer is about the path itself and not about
    // what it may point to.
    return std::filesystem::symlink_status(path).permissions();
}

TEST_F(ShipperToServer, MakesItsFolderAndFilesPrivateToItsUser)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(permissionsOf(spool.parent_path()), std::filesystem::perms::owner_all);
    EXPECT_EQ(permissionsOf(spool), OwnerOnly);
    EXPECT_EQ(permissionsOf(RecordShipper::positionFileOf(spool)), OwnerOnly);
}

TEST_F(ShipperToServer, WritesNothingThroughASymlinkPlantedWhereItsPositionWasWrittenAside)
{
    std::filesystem::create_directories(spool.parent_path());
    const std::filesystem::path victim = scratch.path() / "victim";
    std::ofstream(victim) << "precious\n";
    // The shipper runs in the test's own process, so getpid gives the number that such a name
    // would carry.
    std::filesystem::create_symlink(victim, spool.string() + ".sent." + std::to_string(::getpid()));

    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), idsUpTo(1));
    EXPECT_EQ(contentsOf(victim), "precious\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(RecordShipper::positionFileOf(spool))));
}

TEST_F(ShipperToServer, RefusesASpoolThatIsASymlinkAndWritesNothingThroughIt)
{
    std::filesystem::create_directories(spool.parent_path());
    const std::filesystem::path victim = scratch.path() / "victim";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, spool);

    // Called directly because startShipper turns a refusal into an exception, while this test
    // wants to read its text.
    const auto started = RecordShipper::start(spool, cluster.conninfo(), [](const std::string&) {});

    ASSERT_TRUE(std::holds_alternative<std::string>(started));
    EXPECT_TRUE(std::get<std::string>(started).starts_with(spool.string() + " is a symbolic link: refused"))
        << std::get<std::string>(started);
    EXPECT_EQ(contentsOf(victim), "precious\n");
}

struct WrongPositionCase {
    const char* given;
    std::uint64_t (*offset)(std::uint64_t spoolSize);
    const char* says;
};

// Each line is well over 5 bytes long, so offset 5 falls inside the first one; sending from there
// would lose run 1.
const WrongPositionCase WrongPositions[] = {
    {"past the end of the spool", [](std::uint64_t size) { return size + 100; }, "past the end of"},
    {"inside a line", [](std::uint64_t) -> std::uint64_t { return 5; }, "not at the start of a line of"},
};

class WrongPosition : public ShipperToServer, public ::testing::WithParamInterface<WrongPositionCase> {};

TEST_P(WrongPosition, IsRefusedOnceAndTheSpoolSentFromItsStart)
{
    std::filesystem::create_directories(spool.parent_path());
    std::ofstream(spool) << lineOf(1) << '\n' << lineOf(2) << '\n' << lineOf(3) << '\n';
    struct stat file {};
    ASSERT_EQ(::stat(spool.c_str(), &file), 0);
    const std::filesystem::path positionFile = RecordShipper::positionFileOf(spool);
    // Device and inode are the spool's own, so the file is recognised and the offset is all that
    // is wrong with the position.
    std::ofstream(positionFile) << GetParam().offset(std::filesystem::file_size(spool)) << " 2 " << file.st_dev << ' '
                                << file.st_ino << '\n';

    EXPECT_EQ(startShipper(cluster.conninfo())->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), idsUpTo(3));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with(positionFile.string() + " refused: byte ")) << warnings[0];
    EXPECT_NE(warnings[0].find(GetParam().says), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Spool, WrongPosition, ::testing::ValuesIn(WrongPositions), RowName());

// ---- Lines the server refuses for their data --------------------------------------

std::string beganAt(std::string line, const std::string& time)
{
    // The line must hold the usual time, as replace throws when find has found nothing.
    const std::string usual = "2026-12-12T21:32:07.208Z";
    return line.replace(line.find(usual), usual.size(), time);
}

TEST_F(ShipperToServer, StoresARunThatBeganBefore1970AtItsTime)
{
    auto shipper = startShipper(cluster.conninfo());
    shipper->add(lineOf(1));
    // Half a second before 1970 is a negative time with a fraction, where rounding towards zero
    // would give a wrong second.
    shipper->add(beganAt(lineOf(2), "1969-12-31T23:59:59.500Z"));
    shipper->add(lineOf(3));

    EXPECT_EQ(shipper->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), idsUpTo(3));
    // The server compares the times itself, so the result does not depend on the time zone in
    // which it would print them.
    EXPECT_EQ(cluster.query("SELECT time = '1969-12-31T23:59:59.500Z' FROM runs WHERE id = '" + idOf(2) + "'"),
              std::vector<std::string>{"t"});
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ShipperToServer, SetsAsideALineTheServerRefusesNamingItOnceAndStoresTheRunsAround)
{
    // The reader takes it; a rule of the table's administrator's own does not.
    cluster.query(RunsTableDefinition);
    // The table is made here first, because the constraint has to stand before the shipper stores
    // its first run.
    cluster.query("ALTER TABLE runs ADD CONSTRAINT runs_since_2000 CHECK (time >= '2000-01-01')");
    const std::string refused = beganAt(lineOf(2), "1999-12-31T23:00:00.000Z");
    auto first = startShipper(cluster.conninfo());
    first->add(lineOf(1));
    first->add(refused);
    first->add(lineOf(3));
    // Nothing is left waiting: a line set aside is settled and does not count as unsent.
    EXPECT_EQ(first->finish(Patience), 0u);
    first.reset();

    auto second = startShipper(cluster.conninfo());
    // The second shipper goes on with the same spool and must neither set the line aside again nor
    // repeat the warning.
    second->add(lineOf(4));
    EXPECT_EQ(second->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), (std::vector<std::string>{idOf(1), idOf(3), idOf(4)}));
    const std::filesystem::path setAside = spool.string() + ".rejected";
    EXPECT_EQ(contentsOf(setAside), refused + "\n");
    EXPECT_EQ(permissionsOf(setAside), OwnerOnly);
    ASSERT_EQ(warnings.size(), 1u) << "named once, also after the restart";
    EXPECT_TRUE(warnings[0].starts_with(spool.string() + " line 2 set aside in " + setAside.string() +
                                        ": the database refuses it (")) << warnings[0];
}

// Run `number`'s line, made a byte longer than a record may be by its message.
std::string overlongLineOf(int number)
{
    std::string line = lineOf(number);
    const std::string none = R"("message":null)";
    const std::string empty = R"("message":"")";
    const std::size_t message = line.find(none);
    line.replace(message, none.size(), empty);
    // The x's go in before the closing quote of the empty message, as many as bring the line to
    // LongestRecordLine + 1. It stays a valid record in all but its length.
    return line.insert(message + empty.size() - 1, LongestRecordLine + 1 - line.size(), 'x');
}

TEST_F(ShipperToServer, SetsAsideALineTooLongForARecordOnceTheRunsBeforeItAreStored)
{
    const std::string overlong = overlongLineOf(2);
    std::filesystem::create_directories(spool.parent_path());
    std::ofstream(spool) << lineOf(1) << '\n' << overlong << '\n' << lineOf(3) << '\n';
    cluster.stop();
    for (int start = 0; start < 2; ++start)
        EXPECT_EQ(startShipper(cluster.conninfo())->finish(300ms), 2u) << "the database away, started again";
    const std::filesystem::path setAside = spool.string() + ".rejected";
    // Run 1 is still waiting, and the line behind it is not set aside before it is stored.
    EXPECT_FALSE(std::filesystem::exists(setAside));

    cluster.start();
    EXPECT_EQ(startShipper(cluster.conninfo())->finish(Patience), 0u);

    EXPECT_EQ(storedIds(), (std::vector<std::string>{idOf(1), idOf(3)}));
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts of more than a mebibyte
    // on a failure.
    EXPECT_TRUE(contentsOf(setAside) == overlong + "\n") << "copied whole, once: " << contentsOf(setAside).size() << " bytes";
    const auto told = std::ranges::count_if(warnings, [](const std::string& text) { return text.find("set aside") != std::string::npos; });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(warnings.back(), spool.string() + " line 2 set aside in " + setAside.string() + ": longer than 1 MiB");
}

TEST_F(ShipperToServer, KeepsTheRunsWaitingWhenItsRoleMayNotAddThem)
{
    cluster.query(RunsTableDefinition);
    cluster.query("CREATE ROLE reader LOGIN PASSWORD 'reader-only'");
    // SELECT lets the role read the table but not add to it, so the insert is what the server
    // denies.
    cluster.query("GRANT SELECT ON runs TO reader");
    auto shipper = startShipper(cluster.conninfo() + " user=reader password=reader-only");
    shipper->add(lineOf(1));
    ASSERT_TRUE(waitForWarnings(1));

    EXPECT_EQ(shipper->finish(500ms), 1u);

    // The refusal is about the role and not about the line, so no line may be set aside: the run
    // stays in the spool and counts as waiting.
    EXPECT_FALSE(std::filesystem::exists(spool.string() + ".rejected"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("permission denied"), std::string::npos) << warnings[0];
}

}  // namespace
