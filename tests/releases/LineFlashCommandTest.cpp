// t728k-flash on a production line, end to end: the line's release fetched from a real
// PostgreSQL server as a station role sees it, released and withdrawn by the
// administrator with t728k-release, flashed through simulated adapters; the station's
// copy of it while the database is away, and every refusal sending nothing.
#include "runs/FlashImage.h"
#include "tests/database/StoredRuns.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"
#include "upload/ImageFile.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace {

using flashtest::contentsOf;
using flashtest::DriverLog;
using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;
namespace fs = std::filesystem;

struct Login {
    const char* role;
    const char* password;
};

const Login Administrator{"t728k_admin", "admin-secret"};
const Login StationLogin{"station", "station-secret"};

const std::string Line = "north";

// Whole pages, so that no note of bytes left unsent joins what the command says.
const Image Pilot = patternImage(3 * PageSize);
const Image Fix = patternImage(5 * PageSize);

std::string textOf(const Image& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// What the adapter log shows of a refusal: no adapter opened, not a byte written.
::testing::AssertionResult nothingSent(const DriverLog& log)
{
    if (log.opened.empty() && log.frames.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << log.opened.size() << " adapters opened, " << log.frames.size()
                                         << " written to";
}

fs::perms permissionsOf(const fs::path& path)
{
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

class LineFlashOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each role's password where docs/records.md tells its user to keep it.
        const fs::path passwords = command.file("pgpass");
        std::ofstream(passwords) << "*:*:*:" << PostgresCluster::User << ":" << PostgresCluster::Password << "\n"
                                 << "*:*:*:" << Administrator.role << ":" << Administrator.password << "\n"
                                 << "*:*:*:" << StationLogin.role << ":" << StationLogin.password << "\n";
        fs::permissions(passwords, fs::perms::owner_read | fs::perms::owner_write);
        command.environment["PGPASSFILE"] = passwords.string();
        command.environment["T728K_STATION"] = "left";
        command.environment["XDG_STATE_HOME"] = command.file("state").string();
        command.environment["T728K_SIM_DEVICES"] =
            "Zelkoran PortLink:PL0001:port=1-2.1,Zelkoran PortLink:PL0003:port=1-2.3";

        // The two roles, the tables made by the administrator, the station's rights on them.
        cluster.query(std::string("CREATE ROLE ") + Administrator.role + " LOGIN PASSWORD '" + Administrator.password +
                      "'; CREATE ROLE " + StationLogin.role + " LOGIN PASSWORD '" + StationLogin.password +
                      "'; GRANT CREATE ON SCHEMA public TO " + Administrator.role + ";");
        const Finished init = administer({"init"});
        ASSERT_EQ(init.exitStatus, 0) << init.err;
        cluster.query("GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;");
    }

    std::string conninfo(const Login& login) const
    {
        return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + PostgresCluster::Database +
               " user=" + login.role;
    }
    // t728k-flash as the station, its database stopped meanwhile.
    Finished flashWhileStopped(std::vector<std::string> arguments)
    {
        cluster.stop();
        Finished finished = flash(std::move(arguments), conninfo(StationLogin));
        cluster.start();
        return finished;
    }

    // t728k-release as the administrator.
    Finished administer(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--db", conninfo(Administrator)});
        command.program = RELEASE_PROGRAM;
        command.preloadSimulator = false;
        Finished finished = command.run(arguments);
        command.program = FLASH_PROGRAM;
        command.preloadSimulator = true;
        return finished;
    }
    // Releases `bytes` for the line from engineering/NAME, a file no station run reads;
    // its SHA-256.
    std::string release(const std::string& name, const Image& bytes)
    {
        fs::create_directories(command.file("engineering"));
        command.writeFile("engineering/" + name, bytes);
        const Finished added = administer({"add", "--line", Line, "engineering/" + name});
        EXPECT_EQ(added.exitStatus, 0) << added.err;
        return sha256Of(bytes);
    }
    void withdraw(const std::string& sha256)
    {
        const Finished withdrawn = administer({"withdraw", "--line", Line, sha256.substr(0, 8)});
        EXPECT_EQ(withdrawn.exitStatus, 0) << withdrawn.err;
    }
    // t728k-flash on every adapter, its results as JSON lines.
    Finished flash(std::vector<std::string> arguments, const std::string& database)
    {
        arguments.insert(arguments.end(), {"--all", "-q", "--json", "--db", database});
        return command.run(arguments);
    }

    // Computed by the server, not by the program under test.
    std::string sha256Of(const Image& bytes) const
    {
        return cluster.query("SELECT encode(sha256('\\x" + lowerHex(bytes) + "'::bytea), 'hex')").at(0);
    }
    // "pilot.ccy 9f2c4e1a… released by t728k_admin at 2026-…Z", from the releases table.
    std::string releasedAs(const std::string& sha256) const
    {
        const std::string row = cluster
                                    .query("SELECT image_name, who, to_char(time AT TIME ZONE 'UTC', "
                                           "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') FROM releases WHERE action = 'release' "
                                           "AND image_sha256 = '" + sha256 + "' ORDER BY number DESC LIMIT 1")
                                    .at(0);
        const std::size_t first = row.find('|');
        const std::size_t second = row.find('|', first + 1);
        return row.substr(0, first) + " " + sha256.substr(0, 8) + "\u2026 released by " +
               row.substr(first + 1, second - first - 1) + " at " + row.substr(second + 1);
    }

    fs::path cache() const { return command.file("state/t728k-upl/releases"); }
    // The station's entry for line "north" of the one database: its only one.
    fs::path entry() const
    {
        for (const fs::directory_entry& file : fs::directory_iterator(cache()))
            if (file.path().filename().string().starts_with("copy-"))
                return file.path();
        return cache() / "no entry";
    }
    // The station's copy of the line's release: its image and the entry naming it.
    void expectCopyOf(const Image& bytes) const
    {
        const std::string sha256 = sha256Of(bytes);
        EXPECT_EQ(contentsOf(cache() / (sha256 + ".ccy")), textOf(bytes));
        const json kept = json::parse(contentsOf(entry()), nullptr, false);
        ASSERT_TRUE(kept.is_object()) << entry();
        EXPECT_EQ(kept.value("sha256", ""), sha256) << kept.dump();
        EXPECT_EQ(kept.value("line", ""), Line) << kept.dump();
    }

    // Every adapter took the whole of `bytes`, and printed a run that is stored field for
    // field: on line north, of the image at `path`, of `release` (null, and marked
    // unreleased, for a file let through). The runs printed.
    std::vector<json> expectFlashed(const Finished& run, const Image& bytes, const std::string& path,
                                    const json& release)
    {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        DriverLog log = command.driverLog();
        EXPECT_EQ(log.opened.size(), 2u);
        for (const std::string& handle : log.opened)
            EXPECT_TRUE(sameFrames(log.frames[handle], conversationFor(bytes))) << handle;
        const json image{{"path", path},
                         {"bytes", bytes.size()},
                         {"pages", bytes.size() / PageSize},
                         {"sha256", sha256Of(bytes)}};
        std::vector<json> results;
        for (const std::string& text : linesOf(run.out))
            results.push_back(json::parse(text));
        EXPECT_EQ(results.size(), 2u) << run.out;
        for (const json& result : results) {
            EXPECT_EQ(result["result"], "flashed");
            EXPECT_EQ(result["line"], Line);
            EXPECT_EQ(result["image"], image);
            EXPECT_EQ(result["release"], release);
            EXPECT_EQ(result.value("unreleased", false), release.is_null()) << result.dump();
            EXPECT_EQ(result.contains("unreleased"), release.is_null()) << "only where it is so";
        }
        return results;
    }
    void expectStored(const std::vector<json>& results) const
    {
        for (const json& result : results)
            EXPECT_EQ(storedLine(cluster, result["id"]), result);
    }

    PostgresCluster cluster;
    FlashCommand command;
};

TEST_F(LineFlashOnServer, AStationFetchesItsLinesReleaseFlashesItAndKeepsAPrivateCopy)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    command.environment["T728K_LINE"] = Line;
    command.environment["T728K_DB"] = conninfo(StationLogin);

    const Finished run = command.run({"--all", "-q", "--json"});

    EXPECT_EQ(run.err, "t728k-flash: line north: " + releasedAs(pilot) + "\n");
    expectStored(expectFlashed(run, Pilot, "pilot.ccy", pilot));
    EXPECT_EQ(storedRuns(cluster), 2u);
    // The line after the station, the release after the image.
    for (const std::string& text : linesOf(run.out)) {
        const nlohmann::ordered_json result = nlohmann::ordered_json::parse(text);
        std::vector<std::string> keys;
        for (const auto& item : result.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "time", "station", "line", "port", "adapter", "image", "release",
                                                  "result", "status", "message", "seconds"}));
    }

    // The copy: for this user alone, the image and the line's entry, nothing left beside them.
    EXPECT_EQ(permissionsOf(cache()), fs::perms::owner_all);
    std::set<std::string> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache())) {
        kept.insert(entry.path().filename().string());
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_EQ(permissionsOf(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
    }
    EXPECT_EQ(kept, (std::set<std::string>{pilot + ".ccy", entry().filename().string()}));
    expectCopyOf(Pilot);
}

TEST_F(LineFlashOnServer, AnImageFileIsFlashedOnlyAsTheReleaseUnlessLetThroughAsUnreleased)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    command.writeFile("pilot.ccy", Pilot);
    command.writeFile("fix.ccy", Fix);
    const std::string fetched = "t728k-flash: line north: " + releasedAs(pilot) + "\n";
    const std::string notTheRelease = "t728k-flash: fix.ccy is not line north's release (now " + releasedAs(pilot) + ")";

    struct FileCase {
        const char* given;
        std::vector<std::string> arguments;
        const Image* bytes;  // the file's; nullptr where nothing is flashed
        json release;
        std::string says;
    };
    const FileCase cases[] = {
        {"the release's own file", {"--line", Line, "pilot.ccy"}, &Pilot, pilot, fetched},
        {"the release's own file let through", {"--line", Line, "--unreleased", "pilot.ccy"}, &Pilot, pilot, fetched},
        {"another file", {"--line", Line, "fix.ccy"}, nullptr, nullptr,
         notTheRelease + ": nothing flashed; --unreleased lets it through on an engineering bench\n"},
        {"another file let through", {"--line", Line, "--unreleased", "fix.ccy"}, &Fix, nullptr,
         fetched + notTheRelease + ": flashed as unreleased, as each run's record says\n"},
    };
    for (const FileCase& row : cases) {
        SCOPED_TRACE(row.given);
        const std::size_t runsBefore = storedRuns(cluster);

        const Finished run = flash(row.arguments, conninfo(StationLogin));

        EXPECT_EQ(run.err, row.says);
        if (!row.bytes) {
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(nothingSent(command.driverLog()));
            EXPECT_EQ(storedRuns(cluster), runsBefore);
            continue;
        }
        const std::vector<json> results = expectFlashed(run, *row.bytes, row.arguments.back(), row.release);
        expectStored(results);
        EXPECT_EQ(storedRuns(cluster), runsBefore + 2);
        for (const json& result : results)
            EXPECT_EQ(cluster.query("SELECT unreleased FROM runs WHERE id = '" + result["id"].get<std::string>() + "'"),
                      std::vector<std::string>{row.release.is_null() ? "t" : "f"});
    }
}

TEST_F(LineFlashOnServer, WhileTheDatabaseIsAwayTheStationFlashesItsIntactCopyAndNothingElse)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    const std::string away = "t728k-flash: cannot reach the database (";

    // No copy yet.
    const Finished first = flashWhileStopped({"--line", Line});
    EXPECT_EQ(first.exitStatus, 2);
    ASSERT_EQ(linesOf(first.err).size(), 1u) << first.err;
    EXPECT_TRUE(first.err.starts_with(away)) << first.err;
    EXPECT_TRUE(first.err.ends_with(") and this station has no copy of line north's release: nothing flashed\n"))
        << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_TRUE(nothingSent(command.driverLog()));

    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);
    expectCopyOf(Pilot);

    // The copy goes on, and each run says which release it flashed.
    const Finished fromCopy = flashWhileStopped({"--line", Line});
    const std::vector<json> flashedAway = expectFlashed(fromCopy, Pilot, "pilot.ccy", pilot);
    const std::vector<std::string> said = linesOf(fromCopy.err);
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(said[0].starts_with(away)) << said[0];
    EXPECT_NE(said[0].find("): line north goes on with its last known release, " + releasedAs(pilot) +
                           ", this station's copy, confirmed by the database at "),
              std::string::npos)
        << said[0];

    // A copy whose bytes changed is not flashed.
    Image changed = Pilot;
    changed[PageSize + 7] ^= 0x01;
    std::ofstream(cache() / (pilot + ".ccy"), std::ios::binary | std::ios::trunc) << textOf(changed);
    const Finished damaged = flashWhileStopped({"--line", Line});
    EXPECT_EQ(damaged.exitStatus, 2);
    ASSERT_EQ(linesOf(damaged.err).size(), 1u) << damaged.err;
    EXPECT_TRUE(damaged.err.starts_with(away)) << damaged.err;
    EXPECT_TRUE(damaged.err.ends_with(") and this station's copy of line north's release cannot be used: its image of " +
                                      releasedAs(pilot) + " no longer matches its SHA-256: nothing flashed\n"))
        << damaged.err;
    EXPECT_EQ(damaged.out, "");
    EXPECT_TRUE(nothingSent(command.driverLog()));

    // The database back, the release is fetched again and the copy made good; the runs
    // flashed from the copy reach the database with the release they flashed.
    const Finished back = flash({"--line", Line}, conninfo(StationLogin));
    expectStored(expectFlashed(back, Pilot, "pilot.ccy", pilot));
    expectCopyOf(Pilot);
    expectStored(flashedAway);
}

TEST_F(LineFlashOnServer, EachRunFlashesTheReleaseInForceThenAndNoneOnceTheLastIsWithdrawn)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    expectStored(expectFlashed(flash({"--line", Line}, conninfo(StationLogin)), Pilot, "pilot.ccy", pilot));

    const std::string fix = release("fix.ccy", Fix);
    const Finished newer = flash({"--line", Line}, conninfo(StationLogin));
    EXPECT_EQ(newer.err, "t728k-flash: line north: " + releasedAs(fix) + "\n");
    expectStored(expectFlashed(newer, Fix, "fix.ccy", fix));
    expectCopyOf(Fix);

    // Withdrawn, the newer release gives way to the one before.
    withdraw(fix);
    expectStored(expectFlashed(flash({"--line", Line}, conninfo(StationLogin)), Pilot, "pilot.ccy", pilot));
    expectCopyOf(Pilot);

    // With none in force, the copy the station still has is not flashed either.
    withdraw(pilot);
    const std::size_t runsBefore = storedRuns(cluster);
    const Finished none = flash({"--line", Line}, conninfo(StationLogin));
    EXPECT_EQ(none.exitStatus, 2);
    EXPECT_EQ(none.err, "t728k-flash: line north has no release in force: nothing flashed\n");
    // A line's name in another case, never released: the station says what it may have meant.
    const Finished typo = flash({"--line", "NORTH"}, conninfo(StationLogin));
    EXPECT_EQ(typo.exitStatus, 2);
    EXPECT_EQ(typo.err, "t728k-flash: line NORTH has never had a release (lines with releases: north; did you mean "
                        "north?)\nt728k-flash: line NORTH has no release in force: nothing flashed\n");
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(nothingSent(command.driverLog()));
    EXPECT_EQ(storedRuns(cluster), runsBefore);

    // Nor later, while the database is away: the station forgot the withdrawn release.
    const Finished away = flashWhileStopped({"--line", Line});
    EXPECT_EQ(away.exitStatus, 2);
    EXPECT_TRUE(away.err.ends_with(") and this station has no copy of line north's release: nothing flashed\n"))
        << away.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));
}

TEST_F(LineFlashOnServer, LinksPlantedAtTheCopysPathsAreReplacedNotWrittenThrough)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);
    // Files of this user's elsewhere, that something wants overwritten through the copy.
    const std::map<std::string, fs::path> planted{{pilot + ".ccy", command.file("keys.txt")},
                                                  {entry().filename().string(), command.file("notes.txt")}};
    for (const auto& [name, target] : planted) {
        fs::remove(cache() / name);
        std::ofstream(target) << "kept as it is: " << name << "\n";
        fs::create_symlink(target, cache() / name);
    }

    expectFlashed(flash({"--line", Line}, conninfo(StationLogin)), Pilot, "pilot.ccy", pilot);

    for (const auto& [name, target] : planted) {
        EXPECT_EQ(contentsOf(target), "kept as it is: " + name + "\n");
        EXPECT_FALSE(fs::is_symlink(cache() / name)) << name;
        EXPECT_EQ(permissionsOf(cache() / name), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
    expectCopyOf(Pilot);
}

TEST_F(LineFlashOnServer, ACopyFromAnotherDatabaseOrOlderThanTheOfflineLimitIsNeverFlashed)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);
    // A staging database on the same server releases another image for a line of the same name.
    cluster.query("CREATE DATABASE staging OWNER " + std::string(Administrator.role));
    const std::string staging = "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=staging user=";
    command.program = RELEASE_PROGRAM;
    command.preloadSimulator = false;
    command.writeFile("fix.ccy", Fix);
    ASSERT_EQ(command.run({"--db", staging + Administrator.role, "init"}).exitStatus, 0);
    ASSERT_EQ(command.run({"--db", staging + Administrator.role, "add", "--line", Line, "fix.ccy"}).exitStatus, 0);
    command.program = FLASH_PROGRAM;
    command.preloadSimulator = true;
    expectFlashed(flash({"--line", Line}, staging + Administrator.role), Fix, "fix.ccy", sha256Of(Fix));

    // The factory's database away: its own copy, not the staging database's.
    expectFlashed(flashWhileStopped({"--line", Line}), Pilot, "pilot.ccy", pilot);

    // Past --offline-for since the database last confirmed it, the copy serves no more.
    const fs::path factoryEntry = [&] {
        for (const fs::directory_entry& file : fs::directory_iterator(cache()))
            if (file.path().extension() == ".json" && json::parse(contentsOf(file.path())).value("sha256", "") == pilot)
                return file.path();
        return fs::path();
    }();
    json kept = json::parse(contentsOf(factoryEntry));
    kept["confirmed"] = kept["confirmed"].get<std::int64_t>() - std::chrono::seconds(std::chrono::hours(2)).count();
    std::ofstream(factoryEntry, std::ios::trunc) << kept.dump() << "\n";
    const Finished old = flashWhileStopped({"--line", Line, "--offline-for", "90m"});
    EXPECT_EQ(old.exitStatus, 2);
    EXPECT_NE(old.err.find(", longer ago than --offline-for 90m: it is not used: nothing flashed\n"), std::string::npos)
        << old.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));
    command.environment["T728K_OFFLINE_FOR"] = "3h";
    expectFlashed(flashWhileStopped({"--line", Line}), Pilot, "pilot.ccy", pilot);
}

// Only a database that cannot be reached lets the copy serve: a server that answers but
// does not give the line's release refuses the run, however good the copy.
TEST_F(LineFlashOnServer, AServerThatAnswersButDoesNotGiveTheReleaseFlashesNothing)
{
    release("pilot.ccy", Pilot);
    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);

    const Finished wrongPassword = flash({"--line", Line}, conninfo(StationLogin) + " password=wrong-password");
    EXPECT_EQ(wrongPassword.exitStatus, 2);
    EXPECT_NE(wrongPassword.err.find("password authentication failed"), std::string::npos) << wrongPassword.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));

    cluster.query("REVOKE SELECT ON releases FROM station");
    const Finished revoked = flash({"--line", Line}, conninfo(StationLogin));
    EXPECT_EQ(revoked.exitStatus, 2);
    EXPECT_NE(revoked.err.find("permission denied for table releases"), std::string::npos) << revoked.err;
    EXPECT_TRUE(revoked.err.ends_with("t728k-flash: line north: its release cannot be read: nothing flashed\n"))
        << revoked.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));
}

// A database put in the place of another (a restore, a staging copy): its id tells the
// station that the copy it has is not its own, even where it does not give the release.
TEST_F(LineFlashOnServer, ACopyFromAnotherDatabaseAtTheSameAddressIsForgottenOnceTheDatabaseAnswers)
{
    release("pilot.ccy", Pilot);
    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);
    expectCopyOf(Pilot);

    cluster.query("UPDATE database_identity SET id = gen_random_uuid(); REVOKE SELECT ON releases FROM station");
    const Finished refused = flash({"--line", Line}, conninfo(StationLogin));
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("line north: the copy of its release came from another database; it is forgotten"),
              std::string::npos)
        << refused.err;

    const Finished away = flashWhileStopped({"--line", Line});
    EXPECT_EQ(away.exitStatus, 2);
    EXPECT_TRUE(away.err.ends_with(") and this station has no copy of line north's release: nothing flashed\n"))
        << away.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));
}

// Another user of a shared state folder must not choose what the station flashes.
struct ForeignCopyCase {
    const char* given;
    std::function<void(const fs::path& state)> beforeFirstRun;
    std::function<void(const fs::path& releases)> afterIt;
    const char* says;
};

// Gives `path` to the user nobody, as if that user had made it.
void giveToNobody(const fs::path& path)
{
    ASSERT_EQ(::chown(path.c_str(), ::getpwnam("nobody")->pw_uid, static_cast<gid_t>(-1)), 0) << path;
}

const ForeignCopyCase ForeignCopyCases[] = {
    {"the folders made beforehand by another user, open to all",
     [](const fs::path& state) {
         for (const fs::path& folder : {state / "t728k-upl", state / "t728k-upl" / "releases"}) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::all);
             giveToNobody(folder);
         }
     },
     [](const fs::path&) {}, "/t728k-upl is not for this user alone (owner 65534, mode 0777): chmod 0700 "},
    {"the image given to another user",
     [](const fs::path&) {},
     [](const fs::path& releases) {
         for (const fs::directory_entry& file : fs::directory_iterator(releases))
             if (file.path().extension() == ".ccy")
                 giveToNobody(file.path());
     },
     ".ccy is not for this user alone (owner 65534, mode 0600): chmod 0600 "},
    {"the releases folder opened to its group",
     [](const fs::path&) {},
     [](const fs::path& releases) { fs::permissions(releases, fs::perms::group_write, fs::perm_options::add); },
     "/releases is not for this user alone (owner 0, mode 0720): chmod 0700 "},
    {"the entry replaced by a link",
     [](const fs::path&) {},
     [](const fs::path& releases) {
         for (const fs::directory_entry& file : fs::directory_iterator(releases))
             if (file.path().extension() == ".json") {
                 fs::rename(file.path(), releases / "elsewhere");
                 fs::create_symlink(releases / "elsewhere", file.path());
             }
     },
     ".json is a symbolic link: remove it"},
};

class ForeignCopy : public LineFlashOnServer, public ::testing::WithParamInterface<ForeignCopyCase> {};

TEST_P(ForeignCopy, IsNoCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives files to another user";
    release("pilot.ccy", Pilot);
    const fs::path state = command.file("state");
    GetParam().beforeFirstRun(state);
    ASSERT_EQ(flash({"--line", Line}, conninfo(StationLogin)).exitStatus, 0);
    GetParam().afterIt(cache());

    const Finished away = flashWhileStopped({"--line", Line});
    EXPECT_EQ(away.exitStatus, 2);
    EXPECT_NE(away.err.find(GetParam().says), std::string::npos) << away.err;
    EXPECT_TRUE(away.err.ends_with("remove it: nothing flashed\n")) << away.err;
    EXPECT_TRUE(nothingSent(command.driverLog()));
}

INSTANTIATE_TEST_SUITE_P(Line, ForeignCopy, ::testing::ValuesIn(ForeignCopyCases), RowName());

// ---- A line's usage errors: one line, exit 2, no driver call -----------------------

struct LineUsageCase {
    const char* given;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    const char* says;
};

const std::string SomeDatabase = "host=db.example dbname=factory user=station";
const char* const NoDatabase = "--line takes the database its releases are in: --db CONNINFO or T728K_DB";
const char* const NothingToLetThrough = "--unreleased takes --line and the IMAGE to let through";

const LineUsageCase LineUsageCases[] = {
    {"--line without a database", {}, {"--all", "--line", "north"}, NoDatabase},
    {"T728K_LINE without a database", {{"T728K_LINE", "north"}}, {"--serial", "PL0001"}, NoDatabase},
    {"a station's line without a database", {{"T728K_LINE", "north"}}, {"--watch"}, NoDatabase},
    {"--unreleased without an image", {{"T728K_DB", SomeDatabase}}, {"--all", "--line", "north", "--unreleased"},
     NothingToLetThrough},
    {"--unreleased without a line", {{"T728K_DB", SomeDatabase}}, {"--all", "--unreleased", "T728K_01.ccy"},
     NothingToLetThrough},
    {"a line without a name", {}, {"--all", "--line", "", "--db", SomeDatabase},
     "--line: a line's name cannot be empty or only white space"},
};

class LineFlashUsageError : public ::testing::TestWithParam<LineUsageCase> {};

TEST_P(LineFlashUsageError, SaysSoInOneLineAndCallsNoDriver)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", Pilot);
    command.environment = GetParam().environment;
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-2.1";
    command.environment["XDG_STATE_HOME"] = command.file("state").string();

    const Finished run = command.run(GetParam().arguments);

    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, std::string("t728k-flash: ") + GetParam().says + " (see t728k-flash --help)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(command.driverLog().anyCall()) << command.driverLog().lines.front();
    EXPECT_FALSE(fs::exists(command.file("state"))) << "nothing kept";
}

INSTANTIATE_TEST_SUITE_P(Line, LineFlashUsageError, ::testing::ValuesIn(LineUsageCases), RowName());

}  // namespace
