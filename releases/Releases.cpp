/*
 * Keeps releases as a log in one table: releasing and withdrawing each insert a row, and what is
 * in force is worked out by query from the order of the row numbers. The statements are put
 * together from shared pieces, so that the reads agree on what "in force" means and on the column
 * order eventOf expects. Inserting a row and notifying the stations is one statement. Errors from
 * the server pass through refusal, which turns them into a ReleaseProblem with a hint where the
 * SQL state allows one. Nothing is remembered between calls.
 */
#include "releases/Releases.h"

#include "platform/cli/NameCase.h"
#include "runs/FlashImage.h"

#include <algorithm>
#include <string_view>

// The image columns may be null because a withdrawal fills in none of them. GENERATED ALWAYS keeps
// a plain INSERT from choosing its own number, which matters since the queries order entries by
// number and not by time. IF NOT EXISTS leaves a table that is already there as it is, so a column
// added here does not reach existing databases.
const char* const ReleasesTableDefinition =
    "CREATE TABLE IF NOT EXISTS releases (\n"
    "    number bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n"
    "    line text NOT NULL,\n"
    "    action text NOT NULL CHECK (action IN ('release', 'withdraw')),\n"
    "    image_sha256 text NOT NULL CHECK (image_sha256 ~ '^[0-9a-f]{64}$'),\n"
    "    image_name text,\n"
    "    image_bytes int,\n"
    "    image_pages int,\n"
    "    image bytea,\n"
    "    note text,\n"
    "    who text NOT NULL DEFAULT current_user,\n"
    "    time timestamptz NOT NULL DEFAULT now()\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS releases_line ON releases (line, number);\n";

namespace {

// Must equal the number of columns eventColumns() lists: it is also the index of the column that
// follows them, where fetchCurrentRelease finds the image.
constexpr std::size_t EventColumnCount = 10;

// An entry's columns, in ReleaseEvent's order, its image's name as `name` gives it.
std::string eventColumns(const std::string& name)
{
    // `name` is pasted in as SQL, so it must be an expression from this code and never input.
    // Converting to UTC first makes the text independent of the session's time zone, which the
    // fixed "Z" relies on.
    return "number, line, action, image_sha256, " + name + ", image_bytes, image_pages, note, who, "
           "to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";
}
// The strings from here on are built at start-up in the order they are written, so a piece must
// stand above the statements that use it.
const std::string EventColumns = eventColumns("image_name");
// The releases in force: not withdrawn on their line since.
const std::string InForce = "action = 'release' AND NOT EXISTS (SELECT 1 FROM releases w WHERE w.action = 'withdraw' "
                            "AND w.line = releases.line AND w.image_sha256 = releases.image_sha256 "
                            "AND w.number > releases.number)";
// The entry added, announced when the statement's transaction commits.
const std::string AddedAndAnnounced =
    " RETURNING *) SELECT " + EventColumns + ", pg_notify('" + ReleasesChannel + "', line) FROM added";

// DISTINCT ON keeps the first row of each line, which the descending number makes the newest in
// force. Say a line has 1 release X, 2 release Y, 3 withdraw Y: Y has a later withdrawal, so entry
// 1 is current again. Releasing Y once more as 4 puts it back in force, since no withdrawal has a
// higher number. A null $1 selects every line.
const std::string CurrentStatement = "SELECT DISTINCT ON (line) " + EventColumns + " FROM releases WHERE " + InForce +
                                     " AND ($1::text IS NULL OR line = $1) ORDER BY line, number DESC";
// Uses the same condition and order as CurrentStatement, so both name the same release for a line.
// The hex must stay directly after the event columns.
const std::string FetchStatement = "SELECT " + EventColumns + ", encode(image, 'hex') FROM releases WHERE " +
                                   InForce + " AND line = $1 ORDER BY number DESC LIMIT 1";
// A withdrawal stores no name: the history names the image its release on the line had.
const std::string HistoryStatement =
    "SELECT " +
    eventColumns("coalesce(image_name, (SELECT r.image_name FROM releases r WHERE r.action = 'release' AND r.line = "
                 "releases.line AND r.image_sha256 = releases.image_sha256 AND r.number < releases.number ORDER BY "
                 "r.number DESC LIMIT 1))") +
    " FROM releases WHERE $1::text IS NULL OR line = $1 ORDER BY number DESC";
// The outer SELECT reads the inserted row from `added`, whose columns carry the table's names, so
// the shared column list fits. The row and its notification share one statement: neither takes
// effect without the other.
const std::string AddStatement = "WITH added AS (INSERT INTO releases (line, action, image_sha256, image_name, "
                                 "image_bytes, image_pages, image, note) VALUES ($1, 'release', $2, $3, $4, $5, "
                                 "$6::bytea, $7)" + AddedAndAnnounced;
// DISTINCT, because one image released twice on a line would otherwise look like two matches and
// make the prefix ambiguous. With starts_with, unlike LIKE, a "%" or "_" in the prefix has no
// special meaning.
const std::string InForceMatchingStatement =
    "SELECT DISTINCT image_sha256 FROM releases WHERE " + InForce + " AND line = $1 AND starts_with(image_sha256, $2)";
// Lines whose releases were all withdrawn are listed too. The "C" collation gives the same order
// whatever the database's locale.
constexpr const char* LinesStatement = "SELECT line FROM releases GROUP BY line ORDER BY line COLLATE \"C\"";
// Each withdrawal's time to the millisecond, as a run's: a run that began a moment before it counts.
constexpr const char* WithdrawalsStatement =
    "SELECT number, image_sha256, floor(extract(epoch FROM time) * 1000)::bigint FROM releases "
    "WHERE action = 'withdraw' AND line = $1 AND number > $2 ORDER BY number";
const std::string WithdrawStatement =
    "WITH added AS (INSERT INTO releases (line, action, image_sha256, note) VALUES ($1, 'withdraw', $2, $3)" +
    AddedAndAnnounced;

// The server's refusal, with what the operator needs to act on it.
ReleaseProblem refusal(Database& database, std::string text, std::string_view sqlState)
{
    // "ERROR:  permission denied" becomes "permission denied", so that the text can follow the
    // role's name in one sentence. A text that starts otherwise is left whole.
    constexpr std::string_view Severity = "ERROR:  ";
    if (text.starts_with(Severity))
        text.erase(0, Severity.size());
    if (sqlState == InsufficientPrivilege)
        return {false, "role \"" + database.user() + "\" may not do this: " + text};
    if (sqlState == UndefinedTable)
        return {false, text + ": t728k-release init creates the tables"};
    return {false, text};
}

ReleaseEvent eventOf(const Database::Row& row)
{
    // Nulls become an empty text or 0, as for the name and sizes of a withdrawal. Only the note,
    // column 7, stays optional, so that no note differs from an empty one. The number is the
    // primary key and so never null, which std::stoll needs, as it throws on an empty text.
    const auto text = [&](std::size_t column) { return row.at(column).value_or(""); };
    const auto integer = [&](std::size_t column) { return row.at(column) ? std::stoi(*row.at(column)) : 0; };
    return {std::stoll(text(0)), text(1),    text(2) == "withdraw", text(3), text(4), integer(5), integer(6),
            row.at(7),           text(8),    text(9)};
}

// The statement must select the event columns first; whatever follows them, such as the result of
// pg_notify, is ignored.
std::variant<std::vector<ReleaseEvent>, ReleaseProblem> events(Database& database, const char* statement,
                                                               std::span<const char* const> parameters)
{
    std::string sqlState;
    auto rows = database.select(statement, parameters, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&rows))
        return refusal(database, *problem, sqlState);
    std::vector<ReleaseEvent> found;
    for (const Database::Row& row : std::get<std::vector<Database::Row>>(rows))
        found.push_back(eventOf(row));
    return found;
}

// The one event a statement that adds one returns.
std::variant<ReleaseEvent, ReleaseProblem> added(Database& database, const char* statement,
                                                 std::span<const char* const> parameters)
{
    auto rows = events(database, statement, parameters);
    if (auto* problem = std::get_if<ReleaseProblem>(&rows))
        return std::move(*problem);
    // Relies on the statement inserting exactly one row and returning it; at() would throw on an
    // empty result.
    return std::get<std::vector<ReleaseEvent>>(rows).at(0);
}

// A null pointer stands for SQL NULL, which the "$1::text IS NULL" tests turn into "every line".
// The pointer borrows from `text`, which must outlive the statement.
const char* orNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

}  // namespace

std::string releasedText(const ReleaseEvent& release)
{
    return "released by " + release.who + " at " + release.time;
}

std::string releaseText(const ReleaseEvent& release)
{
    return release.name + " " + shortSha256(release.sha256) + " " + releasedText(release);
}

// Stops at the first problem. That the runs table has the wrong columns is passed on in the
// problem's flag, while the later steps report through refusal.
std::optional<ReleaseProblem> initialiseTables(Database& database)
{
    if (const auto problem = database.prepareRunsTable())
        return ReleaseProblem{problem->wrongColumns, problem->text};
    std::string sqlState;
    if (const auto problem = database.command(ReleasesTableDefinition, {}, &sqlState))
        return refusal(database, *problem, sqlState);
    if (const auto problem = database.command(DatabaseIdentityDefinition, {}, &sqlState))
        return refusal(database, *problem, sqlState);
    return std::nullopt;
}

std::variant<std::optional<std::string>, ReleaseProblem> databaseIdentity(Database& database)
{
    std::string sqlState;
    auto id = databaseId(database, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&id))
        return refusal(database, *problem, sqlState);
    return std::get<std::optional<std::string>>(id);
}

std::variant<ReleaseEvent, ReleaseProblem> addRelease(Database& database, const std::string& line,
                                                      const ImageToRelease& image, const std::optional<std::string>& note)
{
    const std::string bytes = std::to_string(image.bytes.size());
    const std::string pages = std::to_string(image.pages);
    // PostgreSQL's hex form of a bytea: the bytes 0A FF are sent as \x0aff. Like the two numbers
    // above, the text needs a variable of its own, because `parameters` holds only pointers into
    // it. Their order is that of $1 to $7 in AddStatement.
    const std::string content = "\\x" + lowerHex(image.bytes);
    const char* const parameters[] = {line.c_str(),  image.sha256.c_str(), image.name.c_str(), bytes.c_str(),
                                      pages.c_str(), content.c_str(),      orNull(note)};
    return added(database, AddStatement.c_str(), parameters);
}

// First turns the prefix into one full SHA-256, since the table stores and compares whole ones,
// then adds the withdrawal, then reads what the line falls back to. The withdrawal covers every
// earlier release of that image on the line, not just the newest.
std::variant<Withdrawn, ReleaseProblem> withdrawRelease(Database& database, const std::string& line,
                                                        const std::string& prefix, const std::optional<std::string>& note)
{
    std::string sqlState;
    const char* const matching[] = {line.c_str(), prefix.c_str()};
    auto rows = database.select(InForceMatchingStatement.c_str(), matching, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&rows))
        return refusal(database, *problem, sqlState);
    const auto& shas = std::get<std::vector<Database::Row>>(rows);
    if (shas.size() > 1)
        return ReleaseProblem{true, "line " + line + ": " + std::to_string(shas.size()) +
                                        " releases in force start with " + prefix + ": give more digits"};
    // No match has two causes, told apart for the operator: a line that never had a release,
    // perhaps mistyped, or a known line with nothing in force under this prefix.
    if (shas.empty()) {
        auto never = neverReleased(database, line);
        if (auto* problem = std::get_if<ReleaseProblem>(&never))
            return std::move(*problem);
        if (auto& text = std::get<std::optional<std::string>>(never))
            return ReleaseProblem{true, std::move(*text)};
        return ReleaseProblem{true, "line " + line + " has no release in force whose SHA-256 starts with " + prefix};
    }
    const std::string sha256 = shas.front().at(0).value_or("");
    const char* const parameters[] = {line.c_str(), sha256.c_str(), orNull(note)};
    auto withdrawal = added(database, WithdrawStatement.c_str(), parameters);
    if (auto* problem = std::get_if<ReleaseProblem>(&withdrawal))
        return std::move(*problem);
    // Must follow the insert, so that the withdrawn image no longer counts. An older release may
    // now be in force again; asked for one line, the query gives at most one row.
    auto current = currentReleases(database, line);
    if (auto* problem = std::get_if<ReleaseProblem>(&current))
        return std::move(*problem);
    const auto& now = std::get<std::vector<ReleaseEvent>>(current);
    return Withdrawn{std::get<ReleaseEvent>(withdrawal), now.empty() ? std::nullopt : std::optional(now.front())};
}

std::variant<std::optional<ReleasedImage>, ReleaseProblem> fetchCurrentRelease(Database& database,
                                                                               const std::string& line)
{
    std::string sqlState;
    const char* const parameters[] = {line.c_str()};
    auto rows = database.select(FetchStatement.c_str(), parameters, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&rows))
        return refusal(database, *problem, sqlState);
    const auto& found = std::get<std::vector<Database::Row>>(rows);
    // No row is an answer and not a problem: askForRelease then has the line's copy forgotten.
    if (found.empty())
        return std::nullopt;
    ReleaseEvent release = eventOf(found.front());
    auto bytes = bytesOfHex(found.front().at(EventColumnCount).value_or(""));
    // The SHA-256 is computed from the decoded bytes, so an image damaged in the table, or hex
    // that does not decode, never reaches a station. The follower gets a problem instead and holds
    // new modules.
    if (!bytes || sha256Hex(*bytes) != release.sha256)
        return ReleaseProblem{false, "line " + line + ": the image of " + releaseText(release) +
                                         " in the database does not match its SHA-256"};
    return std::optional(ReleasedImage{std::move(release), std::move(*bytes)});
}

// Nullopt means that the line has had a release; a text means that it has not, and says so. With
// releases on A1 and B2, asking for "b2" gives "line b2 has never had a release (lines with
// releases: A1, B2; did you mean B2?)".
std::variant<std::optional<std::string>, ReleaseProblem> neverReleased(Database& database, const std::string& line)
{
    std::string sqlState;
    auto rows = database.select(LinesStatement, {}, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&rows))
        return refusal(database, *problem, sqlState);
    std::vector<std::string> lines;
    for (const Database::Row& row : std::get<std::vector<Database::Row>>(rows))
        lines.push_back(row.at(0).value_or(""));
    if (std::ranges::find(lines, line) != lines.end())
        return std::nullopt;
    std::string text = "line " + line + " has never had a release (";
    if (lines.empty())
        return text + "no line has had one yet)";
    text += "lines with releases: ";
    for (std::size_t index = 0; index < lines.size(); ++index)
        text += (index ? ", " : "") + lines[index];
    // An exact match has returned above, so a line found here differs from the one asked for in
    // case alone.
    const auto sameButCase = std::ranges::find_if(lines, [&](const std::string& known) { return sameIgnoringCase(known, line); });
    if (sameButCase != lines.end())
        text += "; did you mean " + *sameButCase + "?";
    return text + ")";
}

// Without a line, gives the newest release in force of each line that has one. No image is
// selected, which makes this the cheap look the follower repeats to see whether anything changed.
std::variant<std::vector<ReleaseEvent>, ReleaseProblem> currentReleases(Database& database,
                                                                        const std::optional<std::string>& line)
{
    const char* const parameters[] = {orNull(line)};
    return events(database, CurrentStatement.c_str(), parameters);
}

// Strictly after `after` and in ascending order, so a caller can pass the last number it got and
// see no withdrawal twice. Numbers start at 1, so 0 asks for all of them.
std::variant<std::vector<LineWithdrawal>, ReleaseProblem> withdrawalsAfter(Database& database, const std::string& line,
                                                                           std::int64_t after)
{
    std::string sqlState;
    const std::string number = std::to_string(after);
    const char* const parameters[] = {line.c_str(), number.c_str()};
    auto rows = database.select(WithdrawalsStatement, parameters, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&rows))
        return refusal(database, *problem, sqlState);
    std::vector<LineWithdrawal> found;
    // The statement gives whole milliseconds since the Unix epoch, rounded down: 1000.2345 s
    // arrives as 1000234. That is also the epoch of system_clock, so no offset is added.
    for (const Database::Row& row : std::get<std::vector<Database::Row>>(rows))
        found.push_back({std::stoll(row.at(0).value_or("0")), row.at(1).value_or(""),
                         std::chrono::system_clock::time_point(std::chrono::milliseconds(std::stoll(row.at(2).value_or("0"))))});
    return found;
}

// Includes withdrawals and withdrawn releases, newest first; without a line, the entries of all
// lines are mixed in the order of their numbers.
std::variant<std::vector<ReleaseEvent>, ReleaseProblem> releaseHistory(Database& database,
                                                                       const std::optional<std::string>& line)
{
    const char* const parameters[] = {orNull(line)};
    return events(database, HistoryStatement.c_str(), parameters);
}
