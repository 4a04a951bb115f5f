// t728k-flash --watch on a production line, end to end: stations that follow their
// line's release while modules come and go, as the administrator releases and
// withdraws with t728k-release on a real PostgreSQL server. The adapters are simulated
// and paced in real time, a module plugged every few seconds; each handle's frames show
// which image's bytes that module really took.
#include "runs/FlashImage.h"
#include "tests/database/StoredRuns.h"
#include "tests/flash/FlashCommand.h"
#include "upload/ImageFile.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using flashtest::DriverLog;
using flashtest::Finished;
using flashtest::FlashCommand;
using nlohmann::json;

const std::string Line = "north";
const std::string AdminPassword = "admin-secret";
const std::string StationPassword = "line-secret";

// One page each, a run of about 2.3 s; no byte of one equals the other's at its place.
const Image Pilot = patternImage(PageSize);
const Image Fix = [] {
    Image bytes = patternImage(PageSize);
    for (std::uint8_t& byte : bytes)
        byte ^= 0xa5;
    return bytes;
}();

// Longer than any wait here should take: past it the program or the server hangs.
constexpr auto Hang = 30s;

// Waits until `reached`, asking every few milliseconds; false if it never was.
bool waitFor(const std::function<bool()>& reached)
{
    for (const auto giveUp = Clock::now() + Hang; Clock::now() < giveUp; std::this_thread::sleep_for(10ms))
        if (reached())
            return true;
    return reached();
}

// Seconds since `start`; a station started then is a moment behind on its simulated
// clock, which starts with its process.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A module is plugged every this many seconds and left in for half a second less: a run
// takes 2.3 s, and a station on a loaded machine may take over 2 s to connect to its
// database and start the first run.
constexpr int Every = 6;

// Modules on port 1-2.1 of a station's hub, one plugged every `Every` seconds from the
// start, the last one left in; `serials[i]` the i-th.
std::string modulesOnOnePort(const std::vector<std::string>& serials)
{
    std::string devices;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        const int plugged = static_cast<int>(i) * Every;
        devices += (i ? "," : "") + std::string("Zelkoran PortLink:") + serials[i] + ":port=1-2.1";
        if (plugged > 0)
            devices += ":plug-at=" + std::to_string(plugged);
        if (i + 1 < serials.size())
            devices += ":unplug-at=" + std::to_string(plugged + Every - 1) + ".5";
    }
    return devices;
}

class LineWatchOnServer : public ::testing::Test {
protected:
    LineWatchOnServer()
    {
        desk.program = RELEASE_PROGRAM;
        desk.preloadSimulator = false;
    }
    void SetUp() override
    {
        cluster.query("CREATE ROLE t728k_admin LOGIN PASSWORD '" + AdminPassword +
                      "'; CREATE ROLE station LOGIN PASSWORD '" + StationPassword +
                      "'; GRANT CREATE ON SCHEMA public TO t728k_admin;");
        ASSERT_EQ(administer({"init"}).exitStatus, 0);
        cluster.query("GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;");
    }

    std::string database(const std::string& role, const std::string& password) const
    {
        return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + PostgresCluster::Database +
               " user=" + role + " password=" + password;
    }

    // t728k-release as the line's administrator, at the desk.
    Finished administer(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--db", database("t728k_admin", AdminPassword)});
        Finished done = desk.run(arguments);
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        return done;
    }
    // `bytes` released for the line as `name`; its SHA-256, as the server computes it.
    std::string release(const std::string& name, const Image& bytes)
    {
        desk.writeFile(name, bytes);
        administer({"add", "--line", Line, name});
        return cluster.query("SELECT encode(sha256(decode('" + lowerHex(bytes) + "', 'hex')), 'hex')").at(0);
    }
    void withdraw(const std::string& sha256) { administer({"withdraw", "--line", Line, sha256.substr(0, 8)}); }

    // "fix.ccy 4b0e91c2… released by t728k_admin at 2026-…Z", as the releases table has it.
    std::string releaseText(const std::string& sha256) const
    {
        std::string row = cluster
                              .query("SELECT image_name || ' ' || left(image_sha256, 8), ' released by ' || who || "
                                     "' at ' || to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
                                     "FROM releases WHERE action = 'release' AND image_sha256 = '" + sha256 +
                                     "' ORDER BY number DESC LIMIT 1")
                              .at(0);
        return row.replace(row.find('|'), 1, "\u2026");
    }

    // A station of the line, with a name, a home and a hub of its own.
    void setUpStation(FlashCommand& station, const std::string& name, const std::string& devices) const
    {
        station.environment = {{"T728K_STATION", name},
                               {"T728K_LINE", Line},
                               {"T728K_DB", database("station", StationPassword)},
                               {"XDG_STATE_HOME", station.file("state").string()},
                               {"T728K_SIM_CLOCK", "realtime"},
                               {"T728K_SIM_DEVICES", devices}};
    }

    // Each module (by serial number) took the whole of the image expected for it on its own
    // handle, opened in the order they were plugged; its result line names that image and
    // its release, and is the line the log file and the database keep.
    void expectEachRunNamesWhatItSent(const FlashCommand& station, const Finished& run,
                                      const std::vector<std::string>& serials, const std::vector<const Image*>& sent)
    {
        EXPECT_EQ(run.exitStatus, 130) << run.err;
        const DriverLog log = station.driverLog();
        EXPECT_TRUE(flashtest::eachHandleClosedOnce(log));
        ASSERT_EQ(log.opened.size(), serials.size()) << "one adapter opened for each module flashed";
        const std::vector<std::string> lines = flashtest::linesOf(run.out);
        EXPECT_EQ(flashtest::linesOf(flashtest::contentsOf(station.file("runs.jsonl"))), lines);
        ASSERT_EQ(lines.size(), serials.size()) << run.out;
        for (const std::string& text : lines) {
            const json result = json::parse(text);
            const auto module = std::ranges::find(serials, result["adapter"]["serial"].get<std::string>());
            ASSERT_NE(module, serials.end()) << text;
            const std::size_t index = static_cast<std::size_t>(module - serials.begin());
            const Image& bytes = *sent[index];
            SCOPED_TRACE(*module + (&bytes == &Pilot ? " with pilot.ccy" : " with fix.ccy"));
            EXPECT_TRUE(sameFrames(log.frames.at(log.opened[index]), conversationFor(bytes)));
            const std::string sha256 = &bytes == &Pilot ? pilot : fix;
            EXPECT_EQ(result["result"], "flashed") << text;
            EXPECT_EQ(result["line"], Line);
            EXPECT_EQ(result["image"], (json{{"path", &bytes == &Pilot ? "pilot.ccy" : "fix.ccy"},
                                             {"bytes", bytes.size()},
                                             {"pages", 1},
                                             {"sha256", sha256}}));
            EXPECT_EQ(result["release"], sha256);
            EXPECT_FALSE(result.contains("unreleased")) << text;
            EXPECT_EQ(storedLine(cluster, result["id"]), result);
        }
    }

    // What the station said on its line, in order: every other line of its standard error
    // is the image, the wait for adapters or the totals.
    static std::vector<std::string> lineNotices(const Finished& run)
    {
        std::vector<std::string> said;
        for (const std::string& text : flashtest::linesOf(run.err))
            if (text.starts_with("line "))
                said.push_back(text);
        return said;
    }

    PostgresCluster cluster;
    FlashCommand desk;  // the administrator's, in a folder of its own
    std::string pilot;  // SHA-256s, once released
    std::string fix;
};

const std::vector<std::string> WatchJson{"--watch", "--json", "-q", "--log", "runs.jsonl"};

TEST_F(LineWatchOnServer, AReleaseReachesBothStationsOfTheLineBetweenTwoModulesNeverWithinARun)
{
    pilot = release("pilot.ccy", Pilot);
    struct Bench {
        const char* name;
        std::vector<std::string> serials;  // plugged `Every` seconds apart
    };
    const Bench benches[] = {{"left", {"PL0001", "PL0002", "PL0003", "PL0004"}},
                             {"right", {"PL0101", "PL0102", "PL0103", "PL0104"}}};
    FlashCommand stations[2];
    std::future<Finished> runs[2];
    const Clock::time_point started = Clock::now();
    for (int i = 0; i < 2; ++i) {
        setUpStation(stations[i], benches[i].name, modulesOnOnePort(benches[i].serials));
        runs[i] = std::async(std::launch::async, [&station = stations[i]] {
            return station.interruptAfterCloses(WatchJson, 4);
        });
    }

    // The second module under way on both stations: then the release.
    const auto secondUnderWay = [&] {
        return std::ranges::all_of(stations, [](const FlashCommand& station) {
            const DriverLog log = station.driverLog();
            return log.opened.size() == 2 && log.closes.size() == 1;
        });
    };
    ASSERT_TRUE(waitFor(secondUnderWay)) << "the second module of each station was never under way";
    fix = release("fix.ccy", Fix);
    // The third module of each is plugged at 2 * Every s of its station's clock, seconds after this.
    SCOPED_TRACE("released " + std::to_string(secondsSince(started)) + " s after the stations started");

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(benches[i].name);
        const Finished run = runs[i].get();
        expectEachRunNamesWhatItSent(stations[i], run, benches[i].serials, {&Pilot, &Pilot, &Fix, &Fix});
        EXPECT_EQ(lineNotices(run), (std::vector<std::string>{"line north: now " + releaseText(fix)})) << run.err;
    }
    EXPECT_EQ(storedRuns(cluster), 8u);
}

TEST_F(LineWatchOnServer, WithNoReleaseInForceAModuleWaitsUntilTheNextReleaseAndGetsIt)
{
    pilot = release("pilot.ccy", Pilot);
    FlashCommand station;
    // PL0001 from the start; PL0002 plugged at 6 s and left in; PL0003 on the next port
    // from 7 s to 10 s, while the line has no release.
    const std::string passingBy = "Zelkoran PortLink:PL0003:port=1-2.2:plug-at=7:unplug-at=10";
    setUpStation(station, "left", modulesOnOnePort({"PL0001", "PL0002"}) + "," + passingBy);
    const Clock::time_point started = Clock::now();
    std::future<Finished> watching =
        std::async(std::launch::async, [&station] { return station.interruptAfterCloses(WatchJson, 2); });

    // Withdrawn while the first module's run is under way: that run goes on with it.
    ASSERT_TRUE(waitFor([&] { return station.driverLog().opened.size() == 1; })) << "PL0001 was never opened";
    withdraw(pilot);
    SCOPED_TRACE("withdrawn " + std::to_string(secondsSince(started)) + " s after the station started");

    // Both later modules come while there is none: neither is opened.
    std::this_thread::sleep_until(started + 12s);
    const DriverLog meanwhile = station.driverLog();
    EXPECT_EQ(meanwhile.opened.size(), 1u) << "a module opened with no release in force";
    EXPECT_EQ(meanwhile.closes.size(), 1u) << "PL0001's run did not end";
    fix = release("fix.ccy", Fix);

    // The module left in gets the new release without being plugged again; PL0003 nothing.
    const Finished run = watching.get();
    expectEachRunNamesWhatItSent(station, run, {"PL0001", "PL0002"}, {&Pilot, &Fix});
    EXPECT_EQ(lineNotices(run), (std::vector<std::string>{"line north: no release in force: no new module is started",
                                                          "line north: now " + releaseText(fix)}))
        << run.err;
    // PL0001's run began before the withdrawal: its module is named once, PL0002's never.
    const std::vector<std::string> said = flashtest::linesOf(run.err);
    EXPECT_EQ(std::ranges::count(said, "1-2.1  PL0001  withdrawn release: line north withdrew pilot.ccy " +
                                           pilot.substr(0, 8) + "\u2026 after the module was flashed with it"),
              1)
        << run.err;
    EXPECT_EQ(run.err.find("PL0002  withdrawn release"), std::string::npos) << run.err;
    EXPECT_EQ(storedRuns(cluster), 2u);
}

TEST_F(LineWatchOnServer, WithTheDatabaseStoppedMidShiftTheStationGoesOnWithItsReleaseAndItsRunsWaitInTheSpool)
{
    pilot = release("pilot.ccy", Pilot);
    FlashCommand station;
    const std::vector<std::string> serials{"PL0001", "PL0002", "PL0003"};
    setUpStation(station, "left", modulesOnOnePort(serials));
    std::future<Finished> watching =
        std::async(std::launch::async, [&station] {
            return station.interruptAfterCloses({"--watch", "--json", "--log", "runs.jsonl"}, 3);
        });

    // Stopped while the first module is under way, started again once the second is done.
    ASSERT_TRUE(waitFor([&] { return station.driverLog().opened.size() == 1; })) << "PL0001 was never opened";
    cluster.stop();
    ASSERT_TRUE(waitFor([&] { return station.driverLog().closes.size() == 2; })) << "PL0002 was never flashed";
    cluster.start();

    const Finished run = watching.get();
    expectEachRunNamesWhatItSent(station, run, serials, {&Pilot, &Pilot, &Pilot});
    const std::string released = releaseText(pilot);
    const std::string image =
        "pilot.ccy: 256 bytes, 1 pages, SHA-256 " + pilot + ", line north, " + released.substr(released.find("released by "));
    // The release is named once at the start, on the image's line.
    EXPECT_EQ(std::ranges::count(flashtest::linesOf(run.err), image), 1) << run.err;
    EXPECT_EQ(run.err.find("line north: " + released), std::string::npos) << run.err;
    // A server stopping or starting up answers and refuses connections: the station may
    // hold for that moment, and tell the same release again after it; never another.
    for (const std::string& notice : lineNotices(run))
        EXPECT_TRUE(notice == "line north: now " + released ||
                    notice.starts_with("line north: the database answers but does not give its release ("))
            << notice;
    EXPECT_NE(run.err.find("): line north goes on with its last known release, pilot.ccy "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the database answers again: line north follows its releases, since "), std::string::npos)
        << run.err;
    EXPECT_EQ(storedRuns(cluster), 3u);
}

}  // namespace
