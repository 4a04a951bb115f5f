// t728k-release against a real PostgreSQL server, with the roles docs/releases.md sets up: an
// administrator who owns the tables and releases, and a station that only flashes. Each
// line's current release and the history behind it, input that names nothing stored
// nothing, what a station may do, and an earlier version's runs table upgraded in place.
#include "database/Database.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/PostgresCluster.h"
#include "upload/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

// Name and password must match the CREATE ROLE statements in Roles word for word. The name also
// turns up in expected output, as the "who" of a release and in "released by t728k_admin", so
// renaming a role changes what the tests compare.
struct Role {
    const char* name;
    const char* password;
};

// The cluster's own user: the database's owner, a superuser.
const Role Owner{PostgresCluster::User, PostgresCluster::Password};
const Role Admin{"t728k_admin", "admin-secret"};
const Role Station{"station", "line-secret"};

// The roles as docs/releases.md has the database's owner make them.
const std::string Roles = "CREATE ROLE t728k_admin LOGIN PASSWORD 'admin-secret';"
                          "CREATE ROLE station LOGIN PASSWORD 'line-secret';"
                          "GRANT CREATE ON SCHEMA public TO t728k_admin;";
// What the administrator grants the stations once the tables are made.
const std::string Grants = "GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;";

// The runs table as the version before releases made it.
const std::string EarlierRunsTable =
    "CREATE TABLE runs (id uuid PRIMARY KEY, time timestamptz, station text, port text, adapter_index int, "
    "adapter_serial text, adapter_description text, node text, image_path text, image_bytes int, image_pages int, "
    "image_sha256 text, result text CHECK (result IN ('flashed', 'failed', 'cancelled')), status text, message text, "
    "seconds double precision); CREATE INDEX runs_time ON runs (time); CREATE INDEX runs_station ON runs (station);";

// With pages of 256 bytes this is 768 bytes and 3 pages, the figures the listings are checked for.
// It ends on a page boundary, so adding it prints no warning about bytes left over.
const Image Pilot = patternImage(3 * PageSize);
// One page longer than Pilot, so the two have different SHA-256s and a release can be told from
// the one it replaced.
const Image Fix = patternImage(4 * PageSize);
// The largest image a station loads: it ends in part of a page.
const Image Largest = patternImage(ImageBufferSize);

// Used with regex_match, so the whole text has to fit: UTC with a final Z and whole seconds. A
// fraction of a second or an offset such as +00:00 fails.
const std::regex IsoSecond(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

// Two lower-case digits for a byte, in order, without separators: bytes 0x0a 0xff give "0aff".
// PostgreSQL reads this as a bytea once "\x" stands before it, which is how sha256Of uses it.
std::string hexOf(const Image& bytes)
{
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        // Two digits and the terminating null that snprintf writes.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// "9f2c4e1a…", as the program names a release to the operator.
std::string shortSha(const std::string& sha256)
{
    // The ellipsis is part of the program's output and is compared with it. Eight digits is also
    // the shortest prefix that withdraw accepts.
    return sha256.substr(0, 8) + "\u2026";
}

std::string upperCase(std::string text)
{
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Each line of a listing split at its blanks.
std::vector<std::vector<std::string>> wordsOf(const std::string& listing)
{
    // Splitting at white space keeps the tests free of column widths, at a price to remember when
    // writing an expected row: a note of two words becomes two entries, and an empty cell leaves
    // no entry at all. A row without a note therefore ends at the cell before it.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : linesOf(listing)) {
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return rows;
}

// GoogleTest builds a new fixture for each test, so every test has its own cluster and may create
// the same roles and tables again. This class stops at the roles; tests that need the tables call
// initialise() or use ReleasesOnServer.
class TablesOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test may point this at another program afterwards, as the one on blank line names
        // does; as() runs whatever is set here.
        command.program = RELEASE_PROGRAM;
        command.preloadSimulator = false;
        // Every role's password in a password file, as docs/records.md tells each user to keep it.
        const std::filesystem::path passwords = command.file("pgpass");
        {
            // The inner block closes the stream, which writes out its buffer before the
            // permissions change and before a program reads the file. In an entry the three stars
            // stand for any host, port and database. A colon or backslash in a name or password
            // would have to be escaped with a backslash.
            std::ofstream file(passwords);
            for (const Role& role : {Owner, Admin, Station})
                file << "*:*:*:" << role.name << ":" << role.password << "\n";
        }
        // On Unix, libpq ignores a password file that group or others can access, and the programs
        // would then find no password. The call replaces the permissions the file was created
        // with.
        std::filesystem::permissions(passwords,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // This is how the programs under test get their passwords: the connection string that as()
        // passes them has none.
        command.environment["PGPASSFILE"] = passwords.string();
        // Run as the cluster's own user, since creating roles and granting on the schema need
        // rights that neither of the new roles has.
        cluster.query(Roles);
    }

    // Leaves the password out on purpose. The programs look it up in the password file, while
    // connected() adds it for connections the test process opens itself.
    std::string conninfo(const Role& role) const
    {
        return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + PostgresCluster::Database +
               " user=" + role.name;
    }
    Finished as(const Role& role, std::vector<std::string> arguments)
    {
        // The option goes before the subcommand, so as(Admin, {"init"}) runs the program with
        // --db, the connection string, then init. The list is taken by value, so a caller's
        // arguments, such as those in a table of cases, stay as they were.
        arguments.insert(arguments.begin(), {"--db", conninfo(role)});
        return command.run(arguments);
    }
    // The objects a listing in JSON prints, as `role` sees them.
    std::vector<json> listed(const Role& role, std::vector<std::string> arguments)
    {
        // as() later puts --db in front of this, so {"--line", "north"} ends up as --db, the
        // connection string, list, --line, north, --json.
        arguments.insert(arguments.begin(), "list");
        arguments.push_back("--json");
        const Finished run = as(role, arguments);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failure the output is still parsed, so callers check
        // the size before they index.
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::vector<json> objects;
        // The JSON form is one object to a line, not an array. A line that is not JSON makes parse
        // throw, which fails the test; a listing without releases gives an empty vector.
        for (const std::string& line : linesOf(run.out))
            objects.push_back(json::parse(line));
        return objects;
    }
    Database connected(const Role& role) const
    {
        // Connects directly, without going through a program, for SQL and storing that a test does
        // as a given role. The result holds either the database or a text saying what went wrong.
        // The text is thrown, since this function cannot use ASSERT, and GoogleTest reports the
        // exception as a failure of the test.
        auto database = Database::connect(conninfo(role) + " password=" + role.password);
        if (const auto* problem = std::get_if<std::string>(&database))
            throw std::runtime_error(*problem);
        return std::move(std::get<Database>(database));
    }
    // The server's SQLSTATE for `sql` run as `role`; empty when it was done.
    std::string refusalOf(const Role& role, const std::string& sql) const
    {
        // Opens a connection of its own for the statement, so one refusal leaves nothing behind
        // for the next. A caller compares the result with a code such as 42501, PostgreSQL's
        // insufficient_privilege, which tells a missing right from a statement that failed for
        // another reason.
        Database database = connected(role);
        std::string sqlState;
        return database.command(sql.c_str(), {}, &sqlState) ? sqlState : "";
    }
    // The SHA-256 of `bytes`, as the server computes it.
    std::string sha256Of(const Image& bytes) const
    {
        // Asking the server gives the tests a digest that does not come from the program they
        // check. It is 64 lower-case digits, the form the listings are compared with.
        return cluster.query("SELECT encode(sha256('\\x" + hexOf(bytes) + "'::bytea), 'hex')").at(0);
    }
    // The releases table as it is, every column of every row.
    std::vector<std::string> releases() const { return cluster.query("SELECT * FROM releases ORDER BY number"); }
    // The runs table's columns in their order: name, type, nullable, default.
    std::vector<std::string> runsColumns(const std::string& schema = "public") const
    {
        // The values go into the SQL unescaped, so pass only plain schema names. The schema has to
        // be part of the condition because the upgrade test keeps a second runs table in a schema
        // of its own. Sorting by position lets that test see where columns were added.
        return cluster.query("SELECT column_name, data_type, is_nullable, column_default FROM information_schema.columns "
                             "WHERE table_schema = '" + schema + "' AND table_name = 'runs' ORDER BY ordinal_position");
    }
    // Stores a run of line "north" as the station role does, after making the table ready
    // as a station makes it; the run's line, release and unreleased as stored.
    std::vector<std::string> storedByStation(const std::string& id, const std::optional<std::string>& release) const
    {
        // Uses the station's own rights, which Grants limits to SELECT on releases and INSERT and
        // SELECT on runs. Preparing the table must therefore succeed on one that is already up to
        // date without changing it. The id has to be a UUID not yet stored in the test.
        Database database = connected(Station);
        EXPECT_FALSE(database.prepareRunsTable());
        RunRecord run;
        run.id = id;
        run.station = "left";
        run.line = "north";
        run.release = release;
        // The two fields go together: a run either names its release or is marked unreleased. With
        // a release the row reads "north|<sha256>|f", without one "north|NULL|t".
        run.unreleased = !release;
        // A released run carries the digest of its release. Otherwise 64 times "b" has the length
        // of a SHA-256 without being the digest of an image used here.
        run.imageSha256 = release.value_or(std::string(64, 'b'));
        run.result = "flashed";
        EXPECT_FALSE(database.store(std::span(&run, 1)));
        // Read back through the cluster's own user, not the station. The query helper joins
        // columns with "|" and writes NULL for a null and t or f for a boolean, which is the form
        // the tests expect.
        return cluster.query("SELECT line, release, unreleased FROM runs WHERE id = '" + id + "'");
    }
    void initialise()
    {
        // The administrator runs init so that it owns the tables. The grants have to follow, as
        // they name tables that must exist by then. A failed ASSERT leaves this helper alone:
        // during SetUp GoogleTest then skips the test body, but a test that calls it from its body
        // carries on.
        const Finished init = as(Admin, {"init"});
        ASSERT_EQ(init.exitStatus, 0) << init.err;
        ASSERT_EQ(connected(Admin).command(Grants.c_str()), std::nullopt);
    }

    // Declared before command, so it is built first and destroyed last.
    PostgresCluster cluster;
    FlashCommand command;
};

// Adds what most tests of releases start from: both tables with their grants, two image files and
// their digests. No release is stored yet, so a test sees just the rows it adds.
class ReleasesOnServer : public TablesOnServer {
protected:
    void SetUp() override
    {
        // Has to come first: initialise() needs the roles, the password file and the program path
        // set there.
        TablesOnServer::SetUp();
        initialise();
        // Tests give these names to add without a folder, and the same names come back in the
        // listings.
        command.writeFile("pilot.ccy", Pilot);
        command.writeFile("fix.ccy", Fix);
        pilot = sha256Of(Pilot);
        fix = sha256Of(Fix);
    }
    // Releases as the administrator and without a note, so such a row lists "t728k_admin" as who
    // and null as note. A test that wants a note, another role or the output calls as() itself.
    void release(const std::string& line, const std::string& image)
    {
        const Finished added = as(Admin, {"add", "--line", line, image});
        ASSERT_EQ(added.exitStatus, 0) << added.err;
    }
    // A listed release or withdrawal without its time, which is checked for its form.
    static json untimed(json object)
    {
        // A missing time falls back to "" and fails the match, where indexing would not show it so
        // plainly. With the time gone the rest can be compared as a whole, so an extra or missing
        // key fails too. The object is a copy: the caller's keeps its time for comparison with the
        // table.
        EXPECT_TRUE(std::regex_match(object.value("time", ""), IsoSecond)) << object.dump();
        object.erase("time");
        return object;
    }

    std::string pilot;
    std::string fix;
};

TEST_F(ReleasesOnServer, AReleaseBecomesTheLinesCurrentAndTheHistoryKeepsEachWithItsNoteAndRole)
{
    // Written here since no other test uses it.
    command.writeFile("largest.ccy", Largest);
    const std::string largest = sha256Of(Largest);

    const Finished first = as(Admin, {"add", "--line", "north", "--note", "pilot lot", "pilot.ccy"});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // Only the start is compared, because the time of the release follows.
    EXPECT_TRUE(first.out.starts_with("line north: now pilot.ccy " + shortSha(pilot) + " released by t728k_admin at "))
        << first.out;
    // The database's owner may release too: the history names whoever did.
    const Finished second = as(Owner, {"add", "--line", "north", "largest.ccy"});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    // 781 pages of 256 bytes are 199936 bytes, which leaves 64 of the 200000. This is a warning on
    // standard error and not a refusal: the exit status is 0 and the release is stored.
    EXPECT_EQ(second.err, "t728k-release: largest.ccy: 200000 bytes, 781 whole pages; the last 64 bytes are not sent\n");
    EXPECT_TRUE(second.out.starts_with("line north: now largest.ccy " + shortSha(largest) + " released by t728k at "))
        << second.out;
    release("south", "pilot.ccy");

    // Each line's current release, as its stations read it.
    const std::vector<json> current = listed(Station, {});
    // ASSERT, since the next lines index into the vector and would read past its end.
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(untimed(current[0]), (json{{"line", "north"}, {"sha256", largest}, {"name", "largest.ccy"},
                                         {"bytes", 200000}, {"pages", 781}, {"note", nullptr}, {"who", "t728k"}}));
    EXPECT_EQ(untimed(current[1]), (json{{"line", "south"}, {"sha256", pilot}, {"name", "pilot.ccy"}, {"bytes", 768},
                                         {"pages", 3}, {"note", nullptr}, {"who", "t728k_admin"}}));
    const Finished table = as(Station, {"list"});
    EXPECT_EQ(table.exitStatus, 0) << table.err;
    // The heading "RELEASED BY" splits into two words, and the empty notes leave none, so rows of
    // six words stand under a heading of eight. Taking the times from the JSON listing checks that
    // both forms print the same one.
    EXPECT_EQ(wordsOf(table.out),
              (std::vector<std::vector<std::string>>{
                  {"LINE", "IMAGE", "SHA-256", "PAGES", "RELEASED", "BY", "AT", "NOTE"},
                  {"north", "largest.ccy", largest, "781", "t728k", current[0]["time"].get<std::string>()},
                  {"south", "pilot.ccy", pilot, "3", "t728k_admin", current[1]["time"].get<std::string>()}}));

    // The line's history, the newest first.
    const std::vector<json> history = listed(Admin, {"--all", "--line", "north"});
    ASSERT_EQ(history.size(), 2u);
    // Entries of the history carry an "action" that the listing of current releases does not have.
    EXPECT_EQ(untimed(history[0]), (json{{"line", "north"}, {"action", "release"}, {"sha256", largest},
                                         {"name", "largest.ccy"}, {"bytes", 200000}, {"pages", 781},
                                         {"note", nullptr}, {"who", "t728k"}}));
    EXPECT_EQ(untimed(history[1]), (json{{"line", "north"}, {"action", "release"}, {"sha256", pilot},
                                         {"name", "pilot.ccy"}, {"bytes", 768}, {"pages", 3},
                                         {"note", "pilot lot"}, {"who", "t728k_admin"}}));
    const Finished historyTable = as(Admin, {"list", "--all", "--line", "north"});
    // The note "pilot lot" arrives as two words at the end of its row.
    EXPECT_EQ(wordsOf(historyTable.out),
              (std::vector<std::vector<std::string>>{
                  {"TIME", "LINE", "ACTION", "IMAGE", "SHA-256", "BY", "NOTE"},
                  {history[0]["time"].get<std::string>(), "north", "release", "largest.ccy", largest, "t728k"},
                  {history[1]["time"].get<std::string>(), "north", "release", "pilot.ccy", pilot, "t728k_admin",
                   "pilot", "lot"}}));

    // The images stored are the files, byte for byte.
    EXPECT_EQ(cluster.query("SELECT image_name, image_bytes, image_pages, encode(sha256(image), 'hex') FROM releases "
                            "ORDER BY number"),
              (std::vector<std::string>{"pilot.ccy|768|3|" + pilot, "largest.ccy|200000|781|" + largest,
                                        "pilot.ccy|768|3|" + pilot}));
}

// Follows one line through two releases, the withdrawal of both and a new release, while a second
// line holding one of the same images must stay untouched.
TEST_F(ReleasesOnServer, AWithdrawnReleaseGivesWayToTheOneBeforeAndTheLastToNone)
{
    release("north", "pilot.ccy");
    release("north", "fix.ccy");
    release("south", "pilot.ccy");

    // Eight digits are enough because no other release in force on this line starts with them.
    const Finished back = as(Admin, {"withdraw", "--line", "north", "--note", "fails verify", fix.substr(0, 8)});
    EXPECT_EQ(back.exitStatus, 0) << back.err;
    EXPECT_EQ(back.err, "");
    EXPECT_TRUE(back.out.starts_with("line north: withdrew " + shortSha(fix) + "; now pilot.ccy " + shortSha(pilot) +
                                     " released by t728k_admin at "))
        << back.out;
    const std::vector<json> fallen = listed(Station, {"--line", "north"});
    ASSERT_EQ(fallen.size(), 1u);
    EXPECT_EQ(fallen[0]["sha256"], pilot);

    // The whole SHA-256, in capitals, names a release too.
    const Finished none = as(Admin, {"withdraw", "--line", "north", upperCase(pilot)});
    EXPECT_EQ(none.exitStatus, 0) << none.err;
    // Can be compared whole, as no time is printed when nothing is left in force. Withdrawing the
    // last release is a success, not an error.
    EXPECT_EQ(none.out,
              "line north: withdrew " + shortSha(pilot) + "; no release in force: its stations start no new run\n");
    EXPECT_EQ(wordsOf(as(Station, {"list", "--line", "north"}).out).size(), 1u) << "the heading alone";
    // The history names each withdrawn image as its release did.
    const auto historyTable = wordsOf(as(Station, {"list", "--all", "--line", "north"}).out);
    // The heading and four entries, newest first: pilot withdrawn, fix withdrawn, fix released,
    // pilot released. Time and line take the first two words of a row, so words 2 to 4 are action,
    // image and SHA-256.
    ASSERT_EQ(historyTable.size(), 5u);
    EXPECT_EQ(historyTable[1][2] + " " + historyTable[1][3] + " " + historyTable[1][4], "withdraw pilot.ccy " + pilot);
    EXPECT_EQ(historyTable[2][2] + " " + historyTable[2][3] + " " + historyTable[2][4], "withdraw fix.ccy " + fix);
    // A line never released is most likely a typo: the lines that have releases are named.
    for (const auto& [line, says] :
         {std::pair{"nrth", "line nrth has never had a release (lines with releases: north, south)"},
          std::pair{"North", "line North has never had a release (lines with releases: north, south; did you mean north?)"}}) {
        // Line names are case-sensitive: "North" is unknown although north exists, and a name that
        // differs just in case earns the extra hint.
        const Finished typo = as(Station, {"list", "--all", "--line", line});
        EXPECT_EQ(typo.exitStatus, 1);
        EXPECT_EQ(typo.err, "t728k-release: " + std::string(says) + "\n");
        EXPECT_EQ(typo.out, "");
    }
    // Unlike a line never released, a line whose releases are all withdrawn is known, so its
    // listing succeeds and is empty.
    EXPECT_TRUE(listed(Station, {"--line", "north"}).empty());
    // The same image released on another line stays in force there.
    const std::vector<json> elsewhere = listed(Station, {});
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0]["line"], "south");
    EXPECT_EQ(elsewhere[0]["sha256"], pilot);

    const std::vector<json> history = listed(Admin, {"--all", "--line", "north"});
    ASSERT_EQ(history.size(), 4u);
    // The JSON of a withdrawal has no name, bytes or pages; the table above does show the image's
    // name for it.
    EXPECT_EQ(untimed(history[0]),
              (json{{"line", "north"}, {"action", "withdraw"}, {"sha256", pilot}, {"note", nullptr},
                    {"who", "t728k_admin"}}));
    EXPECT_EQ(untimed(history[1]),
              (json{{"line", "north"}, {"action", "withdraw"}, {"sha256", fix}, {"note", "fails verify"},
                    {"who", "t728k_admin"}}));
    EXPECT_EQ(history[2]["sha256"], fix);
    EXPECT_EQ(history[3]["sha256"], pilot);

    // Released again, a withdrawn image is the line's again, and can be withdrawn again.
    release("north", "pilot.ccy");
    const std::vector<json> again = listed(Station, {"--line", "north"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["sha256"], pilot);
    // The history now holds two releases of this image on north, but the first is withdrawn. Just
    // one is in force, so the prefix is not ambiguous.
    const Finished withdrawnAgain = as(Admin, {"withdraw", "--line", "north", pilot.substr(0, 8)});
    EXPECT_EQ(withdrawnAgain.exitStatus, 0) << withdrawnAgain.err;
    EXPECT_TRUE(listed(Station, {"--line", "north"}).empty());
}

TEST_F(ReleasesOnServer, InputThatNamesNoReleaseOrImageSaysSoInOneLineAndStoresNothing)
{
    // Sets up both situations the cases need: north with a release in force, and south with a
    // history whose release is withdrawn.
    release("north", "pilot.ccy");
    release("south", "fix.ccy");
    const Finished withdrawn = as(Admin, {"withdraw", "--line", "south", fix});
    ASSERT_EQ(withdrawn.exitStatus, 0) << withdrawn.err;
    // A second release in force on the line whose SHA-256 begins as the first's: no
    // two images are known to, so it is made up.
    const std::string twin = pilot.substr(0, 8) + std::string(56, pilot[8] == '0' ? '1' : '0');
    // Inserted by SQL because add stores the digest of a real file. The table takes the made-up
    // size and single zero byte as they are.
    cluster.query("INSERT INTO releases (line, action, image_sha256, image_name, image_bytes, image_pages, image) "
                  "VALUES ('north', 'release', '" + twin + "', 'twin.ccy', 1, 0, '\\x00')");
    // One byte to either side of what is accepted: 200001 bytes are too many, and 255 are less
    // than a page.
    command.writeFile("big.ccy", patternImage(ImageBufferSize + 1));
    command.writeFile("short.ccy", patternImage(PageSize - 1));
    std::filesystem::create_directory(command.file("images"));

    // The label is used for the trace of a failing case. The message leaves out the leading
    // "t728k-release: " and the line end, which the loop adds.
    struct BadInput {
        const char* given;
        std::vector<std::string> arguments;
        std::string says;
    };
    const BadInput cases[] = {
        {"a line that never had a release", {"withdraw", "--line", "west", pilot.substr(0, 8)},
         "line west has never had a release (lines with releases: north, south)"},
        {"a prefix of no release", {"withdraw", "--line", "north", "deadbeef"},
         "line north has no release in force whose SHA-256 starts with deadbeef"},
        {"a release withdrawn already", {"withdraw", "--line", "south", fix.substr(0, 10)},
         "line south has no release in force whose SHA-256 starts with " + fix.substr(0, 10)},
        {"a release of another line", {"withdraw", "--line", "south", pilot.substr(0, 8)},
         "line south has no release in force whose SHA-256 starts with " + pilot.substr(0, 8)},
        {"a prefix two releases in force share", {"withdraw", "--line", "north", pilot.substr(0, 8)},
         "line north: 2 releases in force start with " + pilot.substr(0, 8) + ": give more digits"},
        {"seven digits", {"withdraw", "--line", "north", pilot.substr(0, 7)},
         pilot.substr(0, 7) + ": not a SHA-256 or the first 8 or more of its hexadecimal digits"},
        {"a digit that is not hexadecimal", {"withdraw", "--line", "north", pilot.substr(0, 8) + "g"},
         pilot.substr(0, 8) + "g: not a SHA-256 or the first 8 or more of its hexadecimal digits"},
        {"more digits than a SHA-256 has", {"withdraw", "--line", "north", pilot + "0"},
         pilot + "0: not a SHA-256 or the first 8 or more of its hexadecimal digits"},
        {"a missing image", {"add", "--line", "north", "missing.ccy"}, "missing.ccy not found"},
        {"a folder for an image", {"add", "--line", "north", "images"}, "images cannot be read"},
        {"an image larger than a station loads", {"add", "--line", "north", "big.ccy"},
         "big.ccy is larger than 200000 bytes"},
        {"an image of less than a page", {"add", "--line", "north", "short.ccy"},
         "short.ccy: 255 bytes, not one whole page of 256: nothing to flash"},
        {"a release without a line", {"add", "pilot.ccy"}, "--line is required (see t728k-release --help)"},
        {"a command that is none", {"ad", "--line", "north", "pilot.ccy"},
         "no command \"ad\": the commands are init, add, list, withdraw (see t728k-release --help)"},
        {"a command's long option with one dash", {"add", "-line", "north", "pilot.ccy"},
         "-line: a long option takes two dashes (--line) (see t728k-release --help)"},
    };
    // Compared once after the loop, this covers every case together: a row added, changed or
    // removed by one of them would show.
    const std::vector<std::string> before = releases();
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.given);
        // Run as the role that may release and withdraw, so a refusal here comes from the input
        // and not from missing rights.
        const Finished run = as(Admin, bad.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "t728k-release: " + bad.says + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(releases(), before);

    // More digits tell the two apart.
    const Finished told = as(Admin, {"withdraw", "--line", "north", pilot});
    EXPECT_EQ(told.exitStatus, 0) << told.err;
    // The twin was released later and was current before, too. Had the withdrawal taken it
    // instead, pilot would be listed here.
    const std::vector<json> current = listed(Station, {"--line", "north"});
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0]["sha256"], twin);
}

TEST_F(ReleasesOnServer, ABlankLineNameIsAUsageErrorInEveryProgramAndStoresNothing)
{
    release("north", "pilot.ccy");
    // The variables are added to the usual ones for one case, so a line can come from T728K_LINE
    // instead of --line.
    struct BlankLine {
        const char* given;
        const char* program;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
    };
    const BlankLine cases[] = {
        {"a release for a script's unset variable", RELEASE_PROGRAM, {}, {"add", "--line", "", "pilot.ccy"}},
        {"a release for a line of a space", RELEASE_PROGRAM, {}, {"add", "--line", " ", "pilot.ccy"}},
        {"a release for a line of a tab and a line end", RELEASE_PROGRAM, {}, {"add", "--line", "\t\n", "pilot.ccy"}},
        {"a listing of an empty line", RELEASE_PROGRAM, {}, {"list", "--line", ""}},
        {"a history of a blank line", RELEASE_PROGRAM, {}, {"list", "--all", "--json", "--line", "  "}},
        {"a withdrawal from a blank line", RELEASE_PROGRAM, {}, {"withdraw", "--line", " ", pilot.substr(0, 8)}},
        {"flashing a blank line", FLASH_PROGRAM, {}, {"--all", "--line", " "}},
        {"a flashing station of a blank T728K_LINE", FLASH_PROGRAM, {{"T728K_LINE", " \t"}}, {"--watch"}},
        {"a station window of an empty line", STATION_PROGRAM, {}, {"--line", ""}},
        {"a station window of a blank T728K_LINE", STATION_PROGRAM, {{"T728K_LINE", "   "}}, {}},
    };
    // Kept so that every case starts from the same variables; without the reset a T728K_LINE from
    // one case would reach the next.
    const std::map<std::string, std::string> environment = command.environment;
    const auto history = [&] { return cluster.query("SELECT number, line, action FROM releases ORDER BY number"); };
    const std::vector<std::string> before = history();
    for (const BlankLine& blank : cases) {
        SCOPED_TRACE(blank.given);
        command.program = blank.program;
        command.environment = environment;
        // insert does not replace a key that is already there, which is enough here since SetUp
        // sets PGPASSFILE alone.
        command.environment.insert(blank.environment.begin(), blank.environment.end());
        const std::string name = std::filesystem::path(blank.program).filename().string();

        const Finished run = as(Admin, blank.arguments);

        // One wording serves all three programs, apart from their names. It speaks of --line even
        // when the blank name came from T728K_LINE.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, name + ": --line: a line's name cannot be empty or only white space (see " + name +
                               " --help)\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(history(), before);
}

// Terminal control sequences in stored text must not reach the operator's terminal as such, yet
// the JSON has to give back the exact characters for programs that read it.
TEST_F(ReleasesOnServer, ListingsAndEchoesShowControlCharactersEscapedAndJsonExactly)
{
    // Every text of a release is anyone's: a line, an image file, a role, a note.
    const std::string line = "west\x1b]0;owned\a";
    const std::string name = "pilot\x1b[31m.ccy";
    const std::string who = "eve\x1b[8m";
    const std::string note = "\x1b]0;title\a\x1b[2J";
    // Inserted by SQL so that even the role name can hold an escape character. The E'' strings
    // make PostgreSQL turn \x1b into that character; the image is a plain string, in which \x00 is
    // read as a bytea of one zero byte.
    cluster.query("INSERT INTO releases (line, action, image_sha256, image_name, image_bytes, image_pages, image, "
                  "note, who) VALUES (E'east\\x1b[2J', 'release', '" + pilot + "', E'pilot\\x1b[31m.ccy', 768, 3, "
                  "'\\x00', E'\\x1b]0;title\\x07\\x1b[2J', E'eve\\x1b[8m')");

    const std::vector<json> current = listed(Station, {});
    ASSERT_EQ(current.size(), 1u);
    // After parsing, the strings hold the real control characters again, byte for byte what was
    // stored.
    EXPECT_EQ(untimed(current[0]), (json{{"line", "east\x1b[2J"}, {"sha256", pilot}, {"name", name}, {"bytes", 768},
                                         {"pages", 3}, {"note", note}, {"who", who}}));
    const std::string time = current[0]["time"];
    const Finished table = as(Station, {"list"});
    EXPECT_EQ(table.exitStatus, 0) << table.err;
    // The doubled backslashes stand for four visible characters, \x1b, in place of the one control
    // character; the bell comes out as \x07. None of these texts has a blank, so here each cell is
    // one word.
    EXPECT_EQ(wordsOf(table.out), (std::vector<std::vector<std::string>>{
                                      {"LINE", "IMAGE", "SHA-256", "PAGES", "RELEASED", "BY", "AT", "NOTE"},
                                      {"east\\x1b[2J", "pilot\\x1b[31m.ccy", pilot, "3", "eve\\x1b[8m", time,
                                       "\\x1b]0;title\\x07\\x1b[2J"}}));
    const Finished history = as(Station, {"list", "--all"});
    EXPECT_EQ(history.exitStatus, 0) << history.err;
    EXPECT_EQ(wordsOf(history.out).at(1), (std::vector<std::string>{time, "east\\x1b[2J", "release",
                                                                     "pilot\\x1b[31m.ccy", pilot, "eve\\x1b[8m",
                                                                     "\\x1b]0;title\\x07\\x1b[2J"}));

    // What add and withdraw say back, and what they refuse.
    command.writeFile(name, Pilot);
    const Finished added = as(Admin, {"add", "--line", line, name});
    EXPECT_EQ(added.exitStatus, 0) << added.err;
    EXPECT_TRUE(added.out.starts_with("line west\\x1b]0;owned\\x07: now pilot\\x1b[31m.ccy " + shortSha(pilot) +
                                      " released by t728k_admin at "))
        << added.out;
    // A second release gives the withdrawal below something to fall back from, so its answer names
    // the first image again, escaped.
    release(line, "fix.ccy");
    const Finished withdrawn = as(Admin, {"withdraw", "--line", line, fix.substr(0, 8)});
    EXPECT_EQ(withdrawn.exitStatus, 0) << withdrawn.err;
    EXPECT_TRUE(withdrawn.out.starts_with("line west\\x1b]0;owned\\x07: withdrew " + shortSha(fix) +
                                          "; now pilot\\x1b[31m.ccy " + shortSha(pilot) + " released by "))
        << withdrawn.out;
    const Finished unknown = as(Admin, {"withdraw", "--line", "ghost\x1b[2J", pilot.substr(0, 8)});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_TRUE(unknown.err.starts_with("t728k-release: line ghost\\x1b[2J has never had a release (lines with releases: "))
        << unknown.err;
    // The message goes on to list the known lines, whose stored names hold escape characters too.
    // Searching the whole text covers them without fixing their order.
    EXPECT_EQ(unknown.err.find('\x1b'), std::string::npos) << unknown.err;
    // The name also survives add itself unchanged, not just the SQL insert above.
    EXPECT_EQ(listed(Station, {"--line", line}).at(0)["name"], name);
}

TEST_F(ReleasesOnServer, AStationRoleListsButMayNeitherReleaseNorWithdrawNorChangeTheTables)
{
    release("north", "pilot.ccy");
    const std::vector<std::string> before = releases();

    // The cases include a line without any release, so the refusal does not depend on the line
    // being known. The first element spells out its type for the list to be deduced; the others
    // then convert.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"add", "--line", "north", "fix.ccy"},
                                                      {"add", "--line", "east", "fix.ccy"},
                                                      {"withdraw", "--line", "north", pilot.substr(0, 8)}}) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const Finished refused = as(Station, arguments);
        // 1 and not 2: the arguments are good and it is the server that refuses.
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err,
                  "t728k-release: role \"station\" may not do this: permission denied for table releases\n");
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(releases(), before);
    const std::vector<json> current = listed(Station, {});
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0]["sha256"], pilot);

    // Nor may it change the history or the runs by SQL of its own.
    for (const char* sql : {"UPDATE releases SET note = 'edited'", "DELETE FROM releases", "TRUNCATE releases",
                            "UPDATE runs SET station = 'other'", "DELETE FROM runs", "TRUNCATE runs",
                            "ALTER TABLE runs ADD COLUMN spare text", "ALTER TABLE releases DROP COLUMN note",
                            "DROP TABLE runs", "CREATE TABLE spare (x int)"})
        EXPECT_EQ(refusalOf(Station, sql), "42501") << sql;
    // Checked again after the direct SQL, since a statement that went through would have altered
    // these rows.
    EXPECT_EQ(releases(), before);

    // What a station is there for: the table ready as it is, its runs stored.
    EXPECT_EQ(storedByStation("00000000-0000-4000-8000-000000000001", pilot),
              std::vector<std::string>{"north|" + pilot + "|f"});
}

TEST_F(TablesOnServer, InitUpgradesAnEarlierVersionsRunsTableInPlaceOnce)
{
    // The earlier version's table as its administrator made it, a station's runs in it.
    ASSERT_EQ(connected(Admin).command((EarlierRunsTable + "GRANT INSERT, SELECT ON runs TO station;").c_str()),
              std::nullopt);
    // The rows are picked to show loss or change: a time with milliseconds, a null port, fractions
    // in the seconds, one run flashed and one failed.
    cluster.query("INSERT INTO runs (id, time, station, port, adapter_index, adapter_serial, adapter_description, "
                  "image_path, image_bytes, image_pages, image_sha256, result, status, seconds) VALUES "
                  "('00000000-0000-4000-8000-000000000001', '2026-12-12T21:32:07.208Z', 'left', '1-2', 0, 'PL0001', "
                  "'Zelkoran PortLink', 'T728K_01.ccy', 788, 3, 'aa', 'flashed', 'Memory Flashed', 9.5), "
                  "('00000000-0000-4000-8000-000000000002', '2026-12-12T21:33:00Z', 'right', NULL, 1, 'PL0002', "
                  "'Zelkoran PortLink', 'T728K_01.ccy', 788, 3, 'aa', 'failed', 'BootError4', 2.25)");
    const std::vector<std::string> earlierColumns = runsColumns();

    // Altering a table takes its owner, so the station's attempt has to fail with a message naming
    // who can do it, and leave the columns alone.
    const Finished byStation = as(Station, {"init"});
    EXPECT_EQ(byStation.exitStatus, 1);
    EXPECT_EQ(byStation.err, "t728k-release: the table \"runs\" is an earlier version's: t728k-release init upgrades "
                             "it, run as its owner \"t728k_admin\" (not \"station\")\n");
    EXPECT_EQ(runsColumns(), earlierColumns);

    const Finished init = as(Admin, {"init"});
    EXPECT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_EQ(init.out, "the tables runs and releases are ready\n");
    // Converting the time to UTC makes the text independent of the session's time zone. Old runs
    // get NULL for line and release and false for unreleased, so they are not counted as runs made
    // without a release.
    EXPECT_EQ(cluster.query("SELECT id, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), station, port, "
                            "adapter_index, adapter_serial, image_bytes, result, status, seconds, line, release, "
                            "unreleased FROM runs ORDER BY id"),
              (std::vector<std::string>{"00000000-0000-4000-8000-000000000001|2026-12-12 21:32:07.208|left|1-2|0|"
                                        "PL0001|788|flashed|Memory Flashed|9.5|NULL|NULL|f",
                                        "00000000-0000-4000-8000-000000000002|2026-12-12 21:33:00.000|right|NULL|1|"
                                        "PL0002|788|failed|BootError4|2.25|NULL|NULL|f"}));
    // Its columns are those of a table made new, the later ones at its end.
    std::vector<std::string> upgraded = runsColumns();
    // The old columns must still come first and in their order, as columns added to an existing
    // table go to its end. The cast is there because iterator arithmetic takes a signed offset.
    EXPECT_EQ(std::vector(upgraded.begin(), upgraded.begin() + static_cast<std::ptrdiff_t>(earlierColumns.size())),
              earlierColumns);
    // The definition names its table without a schema, so the search path decides that it is
    // created in fresh, beside the upgraded one in public.
    cluster.query(std::string("CREATE SCHEMA fresh; SET search_path = fresh; ") + RunsTableDefinition);
    std::vector<std::string> fresh = runsColumns("fresh");
    // Sorted because a new table may hold the same columns in another order. Name, type,
    // nullability and default are still compared.
    std::ranges::sort(upgraded);
    std::ranges::sort(fresh);
    EXPECT_EQ(upgraded, fresh);

    // Upgraded in place, the table keeps its grants: the station stores a run of a line.
    EXPECT_EQ(storedByStation("00000000-0000-4000-8000-000000000003", std::nullopt),
              std::vector<std::string>{"north|NULL|t"});

    // A second init finds nothing to do.
    const std::vector<std::string> columns = runsColumns();
    // Includes the run the station has just stored, so the second init must keep new rows as well
    // as old ones.
    const std::vector<std::string> rows = cluster.query("SELECT * FROM runs ORDER BY id");
    const Finished again = as(Admin, {"init"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(runsColumns(), columns);
    EXPECT_EQ(cluster.query("SELECT * FROM runs ORDER BY id"), rows);
    // The query succeeding shows that init made the releases table, and its emptiness that the
    // upgrade invented no releases for earlier runs.
    EXPECT_TRUE(releases().empty());
}

TEST_F(TablesOnServer, InitTakesTheRunsTableOfANewerVersionAsItIs)
{
    initialise();
    // Stands for a column this program knows nothing about. It is nullable, so a run stored
    // without a value for it is still accepted.
    cluster.query("ALTER TABLE runs ADD COLUMN rework text");
    const std::vector<std::string> newer = runsColumns();

    const Finished init = as(Admin, {"init"});

    EXPECT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_EQ(init.err, "");
    // Neither dropped nor reported: init leaves the unknown column in place, and the empty
    // standard error above shows it gives no warning.
    EXPECT_EQ(runsColumns(), newer);
    EXPECT_EQ(storedByStation("00000000-0000-4000-8000-000000000001", std::nullopt),
              std::vector<std::string>{"north|NULL|t"});
}

}  // namespace
