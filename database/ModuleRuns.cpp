/*
 * Answers three questions about modules from the runs table: a module's runs in a time range,
 * which serials have no flashed run, and the newest flash of one image. The first two take an open
 * Database and select from the subquery that readableRuns() builds, so they also work on a table
 * without the later columns. The third opens its own connection under one time limit and reads the
 * table directly. Values travel as parameters, never inside the statement's text, and full rows
 * become records in recordOf().
 */
#include "database/ModuleRuns.h"

#include "database/ReadableRuns.h"
#include "runs/RunResult.h"

namespace {

using Clock = std::chrono::steady_clock;

// A record's columns, in the order recordOf() reads them.
constexpr const char* RecordColumns =
    "id, floor(extract(epoch FROM time) * 1000)::bigint, station, line, port, adapter_index, adapter_serial, "
    "adapter_description, node, image_path, image_bytes, image_pages, image_sha256, release, unreleased, module, "
    "scan, reflash, result, ended, status, message, seconds";

// The runs of the range ($2, $3) of the module ($1).
std::string moduleRunsStatement(const std::string& runs)
{
    // A null bound turns into an infinity, so one statement serves ranges open at either end. The
    // start is included and the end is not, so adjoining ranges share no run.
    return std::string("SELECT ") + RecordColumns + " FROM " + runs +
           " runs WHERE module = $1 AND time >= coalesce($2::timestamptz, '-infinity') AND "
           "time < coalesce($3::timestamptz, 'infinity') ORDER BY time, id";
}

// Each serial of the array $1 without a flashed run (of the image $2, where it is given),
// in the array's order.
std::string unflashedStatement(const std::string& runs)
{
    // WITH ORDINALITY numbers the array's elements, which gives ORDER BY the caller's order to
    // restore; a serial listed twice is answered twice. The cast on $2 gives the parameter a type
    // even where it is NULL, and a NULL there accepts a flash of any image.
    return "SELECT serial FROM unnest($1::text[]) WITH ORDINALITY AS serials (serial, place) WHERE NOT EXISTS "
           "(SELECT FROM " + runs + " runs WHERE module = serial AND result = 'flashed' AND "
           "($2::text IS NULL OR image_sha256 = $2)) ORDER BY place";
}

// The index on "module" finds the module's few runs; the newest of them that flashed the image.
const std::string LatestFlashStatement = std::string("SELECT ") + RecordColumns +
                                         " FROM runs WHERE module = $1 AND result = 'flashed' AND image_sha256 = $2 "
                                         "ORDER BY time DESC, id DESC LIMIT 1";

// Reads by position, so the indexes must follow RecordColumns exactly, from id at 0 to seconds at
// 22. NULL stays nullopt in the optional fields and becomes an empty string in the other texts.
RunRecord recordOf(const Database::Row& row)
{
    RunRecord record;
    record.id = row[0].value_or("");
    // The statement has already made this whole milliseconds since 1970, rounded down: 1.5007
    // seconds after the epoch arrives as 1500.
    record.time = numberOf<std::int64_t>(row[1]);
    record.station = row[2].value_or("");
    record.line = row[3];
    record.port = row[4];
    record.adapterIndex = numberOf<int>(row[5]);
    record.adapterSerial = row[6].value_or("");
    record.adapterDescription = row[7].value_or("");
    record.node = row[8];
    record.imagePath = row[9].value_or("");
    record.imageBytes = numberOf<int>(row[10]);
    record.imagePages = numberOf<int>(row[11]);
    record.imageSha256 = row[12].value_or("");
    record.release = row[13];
    // PostgreSQL shows a boolean as "t" or "f"; NULL compares unequal and so reads as false.
    record.unreleased = row[14] == "t";
    record.module = row[15];
    record.scan = row[16];
    record.reflash = row[17] == "t";
    record.result = row[18].value_or("");
    record.ended = row[19];
    record.status = row[20];
    record.message = row[21];
    record.seconds = numberOf<double>(row[22]);
    return record;
}

std::optional<std::string> bound(std::optional<std::int64_t> time)
{
    return time ? std::optional(isoTime(*time)) : std::nullopt;
}

}  // namespace

std::variant<std::vector<RunRecord>, std::string> moduleRuns(Database& database, const std::string& module,
                                                             std::optional<std::int64_t> since,
                                                             std::optional<std::int64_t> until)
{
    const auto readable = readableRuns(database);
    if (const auto* problem = std::get_if<std::string>(&readable))
        return *problem;
    const std::string statement = moduleRunsStatement(std::get<RunsSubquery>(readable).text);
    // Both must live until select() returns, as the parameters point into their text.
    const auto from = bound(since);
    const auto to = bound(until);
    const char* const parameters[] = {module.c_str(), from ? from->c_str() : nullptr, to ? to->c_str() : nullptr};
    const auto selected = database.select(statement.c_str(), parameters);
    if (const auto* problem = std::get_if<std::string>(&selected))
        return *problem;
    std::vector<RunRecord> runs;
    for (const Database::Row& row : std::get<std::vector<Database::Row>>(selected))
        runs.push_back(recordOf(row));
    return runs;
}

std::variant<std::vector<std::string>, std::string> unflashedModules(Database& database,
                                                                     const std::vector<std::string>& serials,
                                                                     const std::optional<std::string>& sha256)
{
    const auto readable = readableRuns(database);
    if (const auto* problem = std::get_if<std::string>(&readable))
        return *problem;
    const std::string statement = unflashedStatement(std::get<RunsSubquery>(readable).text);
    // The whole list goes as one parameter, so the statement stays the same for any number of
    // serials; an empty list gives "{}" and no rows.
    const std::string array = textArray(serials);
    const char* const parameters[] = {array.c_str(), sha256 ? sha256->c_str() : nullptr};
    const auto selected = database.select(statement.c_str(), parameters);
    if (const auto* problem = std::get_if<std::string>(&selected))
        return *problem;
    std::vector<std::string> unflashed;
    for (const Database::Row& row : std::get<std::vector<Database::Row>>(selected))
        unflashed.push_back(row.at(0).value_or(""));
    return unflashed;
}

std::optional<RunRecord> latestFlash(const std::string& conninfo, const std::string& module,
                                     const std::string& sha256, std::string* problem)
{
    // Taken before connecting, so both steps share the limit: if connecting takes 1500 ms, the
    // query has 500 ms left. The connection keeps late as its GiveUp, which ends the waits of
    // either step.
    const Clock::time_point deadline = Clock::now() + FlashLookupLimit;
    const auto late = [deadline] { return Clock::now() >= deadline; };
    // Writes the reason only where the caller asked for one, and gives the nullopt that
    // latestFlash() returns on every failure.
    const auto fail = [problem](std::string why) {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    auto connected = Database::connect(conninfo, late);
    // Once the deadline has passed, the reason given is the missing answer, whatever text the
    // abandoned wait left.
    if (auto* why = std::get_if<std::string>(&connected))
        return fail(late() ? std::string(NoAnswerInTime) : std::move(*why));
    const char* const parameters[] = {module.c_str(), sha256.c_str()};
    const auto selected = std::get<Database>(connected).select(LatestFlashStatement.c_str(), parameters);
    if (const auto* why = std::get_if<std::string>(&selected))
        return fail(late() ? std::string(NoAnswerInTime) : *why);
    const auto& rows = std::get<std::vector<Database::Row>>(selected);
    // No such flash is an answer, not a failure: problem is left untouched, so a caller that tells
    // the two apart must pass it in empty.
    if (rows.empty())
        return std::nullopt;
    return recordOf(rows.front());
}
