// The runs table: its definition, the upgrade of an earlier version's, the check of its columns.
#include "database/Database.h"

#include "database/LibpqText.h"

#include <algorithm>
#include <libpq-fe.h>

const char* const RunsTableDefinition =
    "CREATE TABLE runs (\n"
    "    id uuid PRIMARY KEY,\n"
    "    time timestamptz,\n"
    "    station text,\n"
    "    line text,\n"
    "    port text,\n"
    "    adapter_index int,\n"
    "    adapter_serial text,\n"
    "    adapter_description text,\n"
    "    node text,\n"
    "    image_path text,\n"
    "    image_bytes int,\n"
    "    image_pages int,\n"
    "    image_sha256 text,\n"
    "    release text,\n"
    "    unreleased boolean NOT NULL DEFAULT false,\n"
    "    result text CHECK (result IN ('flashed', 'failed', 'cancelled')),\n"
    "    ended text CHECK (ended = 'unplugged'),\n"
    "    status text,\n"
    "    message text,\n"
    "    seconds double precision\n"
    ");\n"
    "CREATE INDEX runs_time ON runs (time);\n"
    "CREATE INDEX runs_station ON runs (station);\n";

const char* const RunsTableUpgrade =
    "ALTER TABLE runs ADD COLUMN IF NOT EXISTS line text, ADD COLUMN IF NOT EXISTS release text,\n"
    "    ADD COLUMN IF NOT EXISTS unreleased boolean NOT NULL DEFAULT false, ADD COLUMN IF NOT EXISTS ended text;\n";

namespace {

// The columns of the earlier version's table, as the server names their types, sorted:
// enough for a report.
const std::vector<std::string> EarlierRunsColumns = [] {
    std::vector<std::string> columns{
        "id uuid", "time timestamp with time zone", "station text", "port text", "adapter_index integer",
        "adapter_serial text", "adapter_description text", "node text", "image_path text", "image_bytes integer",
        "image_pages integer", "image_sha256 text", "result text", "status text", "message text",
        "seconds double precision"};
    std::ranges::sort(columns);
    return columns;
}();

// Every column a record is stored in, sorted.
const std::vector<std::string> RunsColumns = [] {
    std::vector<std::string> columns = EarlierRunsColumns;
    columns.insert(columns.end(), {"line text", "release text", "unreleased boolean", "ended text"});
    std::ranges::sort(columns);
    return columns;
}();

// What a table "runs" of these sorted columns lacks for a report, if anything. A newer
// version's table may have more columns: each program needs its own.
std::optional<TableProblem> columnsProblem(const std::vector<std::string>& names)
{
    if (names.empty())
        return TableProblem{true, "the database has no table \"runs\""};
    if (!std::ranges::includes(names, EarlierRunsColumns))
        return TableProblem{true, "the table \"runs\" has other columns than a run record's"};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> recordsDatabaseProblem(const std::string& conninfo)
{
    if (const auto problem = connectionStringProblem(conninfo))
        return "--db: " + *problem;
    auto connected = Database::connect(conninfo);
    auto* database = std::get_if<Database>(&connected);
    if (!database) {
        // Away is an outage the spool waits out; a server that answers and refuses the role,
        // its password or the database's name is a mistake to mend before any run.
        const std::string& why = std::get<std::string>(connected);
        if (why == NoAnswerInTime || !Database::takesConnections(conninfo))
            return std::nullopt;
        return "the database refuses the connection (" + why + "): nothing flashed";
    }
    const auto problem = database->prepareRunsTable();
    return problem && problem->wrongColumns ? std::optional(problem->text) : std::nullopt;
}

std::variant<std::vector<std::string>, std::string> Database::columns()
{
    const auto found = execute("SELECT attname || ' ' || format_type(atttypid, atttypmod) FROM pg_attribute "
                               "WHERE attrelid = to_regclass('runs') AND attnum > 0 AND NOT attisdropped",
                               Answer::Rows);
    if (const auto* problem = std::get_if<std::string>(&found))
        return *problem;
    const PGresult* result = std::get<Result>(found).get();
    const int rows = PQntuples(result);
    std::vector<std::string> columns;
    columns.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        columns.push_back(textAt(result, row, 0));
    std::ranges::sort(columns);
    return columns;
}

std::optional<TableProblem> Database::checkRunsTable()
{
    const auto found = columns();
    if (const auto* problem = std::get_if<std::string>(&found))
        return TableProblem{false, *problem};
    return columnsProblem(std::get<std::vector<std::string>>(found));
}

std::optional<TableProblem> Database::prepareRunsTable()
{
    const auto found = columns();
    if (const auto* problem = std::get_if<std::string>(&found))
        return TableProblem{false, *problem};
    const auto& names = std::get<std::vector<std::string>>(found);
    if (names.empty()) {
        // Two stations may create it at once: the loser's error is retried like any other.
        const auto created = execute(RunsTableDefinition, Answer::Done);
        if (const auto* problem = std::get_if<std::string>(&created))
            return TableProblem{false, *problem};
        return std::nullopt;
    }
    if (auto problem = columnsProblem(names))
        return problem;
    if (std::ranges::includes(names, RunsColumns))
        return std::nullopt;
    // An earlier version's table: its owner upgrades it in place, rows kept; another role
    // keeps its runs in the spool until the administrator does.
    std::string sqlState;
    const auto upgraded = execute(RunsTableUpgrade, Answer::Done, {}, &sqlState);
    if (!std::holds_alternative<std::string>(upgraded))
        return std::nullopt;
    if (sqlState == InsufficientPrivilege) {
        const auto owner = select("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = to_regclass('runs')", {});
        const auto* rows = std::get_if<std::vector<Row>>(&owner);
        const std::string ownerName = rows && !rows->empty() ? rows->front().at(0).value_or("?") : "?";
        return TableProblem{false, "the table \"runs\" is an earlier version's: t728k-release init upgrades it, run as "
                                   "its owner \"" + ownerName + "\" (not \"" + user() + "\")"};
    }
    return TableProblem{false, std::get<std::string>(upgraded)};
}
