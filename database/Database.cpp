#include "database/Database.h"

#include "database/ConnectionString.h"
#include "runs/RunResult.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <string_view>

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

constexpr const char* ColumnList =
    "id, time, station, line, port, adapter_index, adapter_serial, adapter_description, node, image_path, "
    "image_bytes, image_pages, image_sha256, release, unreleased, result, ended, status, message, seconds";
constexpr int ColumnCount = 20;
// The classes of SQLSTATE in which the server refuses a statement for the values it was given.
constexpr std::string_view DataException = "22";
constexpr std::string_view IntegrityViolation = "23";

// Unless the connection string says otherwise: an unreachable server costs at most this.
constexpr const char* ConnectTimeoutSeconds = "3";
// libpq's own floor for connect_timeout.
constexpr int ShortestConnectTimeoutSeconds = 2;
// Unless the connection string gives its own options: the server gives up a statement that
// waits this long for a lock (an administrator's ALTER TABLE) or runs this long, instead of
// holding its locks for a client that has gone.
constexpr const char* ServerLimits = "-c lock_timeout=5s -c statement_timeout=30s";
// A wait on the server's socket is cut into slices this long, to hear a caller give up at once.
constexpr std::chrono::milliseconds GiveUpSlice{50};

using Clock = std::chrono::steady_clock;

std::string firstLine(const char* text)
{
    std::string line(text ? text : "");
    line = line.substr(0, line.find('\n'));
    return line.empty() ? "unknown error" : line;
}

// libpq leaves connect_timeout to whoever polls a connection being made: here it bounds
// the whole of connecting, as the connection string (ours or the user's) gives it.
Clock::time_point connectDeadline(PGconn* connection)
{
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(connection);
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val)
            std::from_chars(option->val, option->val + std::strlen(option->val), seconds);
    PQconninfoFree(options);
    if (seconds <= 0)
        return Clock::time_point::max();  // asked for: wait as long as it takes
    return Clock::now() + std::chrono::seconds(std::max(seconds, ShortestConnectTimeoutSeconds));
}

// A record's values in the order of ColumnList; nullopt for NULL.
std::vector<std::optional<std::string>> valuesOf(const RunRecord& record)
{
    const auto time = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(record.time));
    return {record.id, isoTime(time), record.station, record.line, record.port, std::to_string(record.adapterIndex),
            record.adapterSerial, record.adapterDescription, record.node, record.imagePath,
            std::to_string(record.imageBytes), std::to_string(record.imagePages), record.imageSha256, record.release,
            record.unreleased ? "true" : "false", record.result, record.ended, record.status, record.message,
            shortestText(record.seconds)};
}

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

// libpq says only "no password supplied" where the password file has no line for the
// connection: what it looked for shows a misspelt name.
std::string passwordLookup(PGconn* connection)
{
    if (!PQconnectionNeedsPassword(connection))
        return "";
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    return " (no password file line for host " + text(PQhost(connection)) + ", port " + text(PQport(connection)) +
           ", database " + text(PQdb(connection)) + ", user " + text(PQuser(connection)) + ")";
}

std::string textAt(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::optional<std::string> textOrNullAt(const PGresult* result, int row, int column)
{
    return PQgetisnull(result, row, column) ? std::nullopt : std::optional(textAt(result, row, column));
}

// The TLS modes in which libpq connects only with encryption.
constexpr std::string_view EncryptedOnly[] = {"require", "verify-ca", "verify-full"};

// A connection string (or PGSSLMODE) that asks for encryption from a libpq built without
// TLS: libpq would refuse it only when connecting, which the check at the start takes for
// a server away, and the runs would wait for a connection that is never made.
std::optional<std::string> encryptionProblem(const std::string& conninfo)
{
    if (PQsslAttribute(nullptr, "library"))
        return std::nullopt;
    PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), nullptr);
    PQconninfoOption* defaults = PQconndefaults();
    std::string mode;
    for (PQconninfoOption* options : {given, defaults})
        for (PQconninfoOption* option = options; mode.empty() && option && option->keyword; ++option)
            if (std::strcmp(option->keyword, "sslmode") == 0 && option->val)
                mode = option->val;
    PQconninfoFree(given);
    PQconninfoFree(defaults);
    if (std::ranges::find(EncryptedOnly, mode) == std::end(EncryptedOnly))
        return std::nullopt;
    return "sslmode=" + mode + " asks for an encrypted connection, which this build cannot make (no TLS in its "
           "libpq): nothing sent; reach the database over a network or VPN of the factory's own, without sslmode";
}

}  // namespace

void Database::Finish::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

void Database::Clear::operator()(pg_result* result) const
{
    PQclear(result);
}

std::optional<std::string> connectionStringProblem(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options) {
        PQconninfoFree(options);
        return encryptionProblem(conninfo);
    }
    std::string problem = withoutPasswords(firstLine(error), conninfo);
    PQfreemem(error);
    return problem;
}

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

DatabaseAddress databaseAddress(const std::string& conninfo)
{
    PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), nullptr);
    PQconninfoOption* defaults = PQconndefaults();
    const auto value = [&](const char* keyword) {
        for (PQconninfoOption* options : {given, defaults})
            for (PQconninfoOption* option = options; option && option->keyword; ++option)
                if (std::strcmp(option->keyword, keyword) == 0 && option->val && *option->val)
                    return std::string(option->val);
        return std::string();
    };
    // libpq's own fallbacks: its socket folder for no host, the user's name for no database.
    DatabaseAddress address{value("host").empty() ? value("hostaddr") : value("host"), value("port"),
                            value("dbname").empty() ? value("user") : value("dbname")};
    PQconninfoFree(given);
    PQconninfoFree(defaults);
    return address;
}

std::string placeText(const DatabaseAddress& address)
{
    return address.host + " " + address.port + " " + address.name;
}

std::string databasePlace(const std::string& conninfo)
{
    return placeText(databaseAddress(conninfo));
}

namespace {

// Later entries override earlier ones: the user's connect_timeout and options win over ours.
constexpr const char* ConnectKeywords[] = {"connect_timeout", "options", "dbname", nullptr};

std::array<const char*, 4> connectValues(const std::string& conninfo)
{
    return {ConnectTimeoutSeconds, ServerLimits, conninfo.c_str(), nullptr};
}

PGPing ping(const std::string& conninfo)
{
    return PQpingParams(ConnectKeywords, connectValues(conninfo).data(), 1);
}

}  // namespace

bool Database::answers(const std::string& conninfo)
{
    // Only silence is no answer: a connection string libpq cannot use is no reason to fall back on a copy.
    return ping(conninfo) != PQPING_NO_RESPONSE;
}

bool Database::takesConnections(const std::string& conninfo)
{
    return ping(conninfo) == PQPING_OK;
}

bool Database::open() const
{
    return PQstatus(connection.get()) == CONNECTION_OK;
}

std::variant<Database, std::string> Database::connect(const std::string& conninfo, GiveUp giveUp)
{
    Database database(PQconnectStartParams(ConnectKeywords, connectValues(conninfo).data(), 1), std::move(giveUp));
    PGconn* const connection = database.connection.get();
    if (!connection)
        return std::string("out of memory");
    const Clock::time_point deadline = connectDeadline(connection);
    for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING; polling != PGRES_POLLING_OK;
         polling = PQconnectPoll(connection)) {
        if (polling == PGRES_POLLING_FAILED || PQstatus(connection) == CONNECTION_BAD)
            return withoutPasswords(database.lastError(), conninfo) + passwordLookup(connection);
        if (const auto problem = database.waitFor(polling == PGRES_POLLING_READING ? SocketEvent::Readable : SocketEvent::Writable, deadline))
            return *problem;
    }
    // Sending never blocks either: a large statement goes out as the server takes it.
    if (PQsetnonblocking(connection, 1) != 0)
        return database.lastError();
    // The server's notices ("relation runs already exists, skipping") are no news.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    return database;
}

std::string Database::lastError() const
{
    return firstLine(PQerrorMessage(connection.get()));
}

std::optional<std::string> Database::waitFor(SocketEvent event, Clock::time_point deadline) const
{
    for (;;) {
        if (giveUp && giveUp())
            return "given up";
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return std::string(NoAnswerInTime);
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, GiveUpSlice));
        const SocketWaited waited = waitForSocket(PQsocket(connection.get()), event, slice);
        if (waited.ready)
            return std::nullopt;
        if (waited.problem)
            return waited.problem;
    }
}

std::variant<Database::Result, std::string> Database::execute(const char* statement, Answer expected,
                                                              std::span<const char* const> parameters,
                                                              std::string* sqlState)
{
    PGconn* const conn = connection.get();
    const int sent = parameters.empty() ? PQsendQuery(conn, statement)
                                        : PQsendQueryParams(conn, statement, static_cast<int>(parameters.size()),
                                                            nullptr, parameters.data(), nullptr, nullptr, 0);
    if (!sent)
        return lastError();
    const Clock::time_point deadline = Clock::now() + AnswerLimit;
    for (int flushing = PQflush(conn); flushing != 0; flushing = PQflush(conn)) {
        if (flushing < 0)
            return lastError();
        if (auto problem = waitFor(SocketEvent::Either, deadline))
            return *problem;
        if (!PQconsumeInput(conn))
            return lastError();
    }
    // The last of the statement's results, as PQexec gives it.
    Result last;
    for (;;) {
        while (PQisBusy(conn)) {
            if (auto problem = waitFor(SocketEvent::Readable, deadline))
                return *problem;
            if (!PQconsumeInput(conn))
                return lastError();
        }
        Result next(PQgetResult(conn));
        if (!next)
            break;
        last = std::move(next);
    }
    if (PQresultStatus(last.get()) != (expected == Answer::Rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK)) {
        const char* refusal = PQresultErrorMessage(last.get());
        if (const char* state = PQresultErrorField(last.get(), PG_DIAG_SQLSTATE); state && sqlState)
            *sqlState = state;
        return *refusal ? firstLine(refusal) : lastError();
    }
    return last;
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

std::optional<StoreProblem> Database::store(std::span<const RunRecord> records, std::size_t* added)
{
    std::string statement = std::string("INSERT INTO runs (") + ColumnList + ") VALUES ";
    std::vector<std::optional<std::string>> values;
    values.reserve(records.size() * ColumnCount);
    for (const RunRecord& record : records) {
        statement += values.empty() ? "(" : ", (";
        for (auto& value : valuesOf(record)) {
            values.push_back(std::move(value));
            statement += (statement.back() == '(' ? "$" : ", $") + std::to_string(values.size());
        }
        statement += ")";
    }
    statement += " ON CONFLICT (id) DO NOTHING";
    std::vector<const char*> parameters;
    parameters.reserve(values.size());
    for (const auto& value : values)
        parameters.push_back(value ? value->c_str() : nullptr);
    std::string sqlState;
    const auto stored = execute(statement.c_str(), Answer::Done, parameters, &sqlState);
    if (const auto* problem = std::get_if<std::string>(&stored))
        return StoreProblem{sqlState.starts_with(DataException) || sqlState.starts_with(IntegrityViolation), *problem};
    // "INSERT 0 n": the rows the conflict clause did not leave out.
    if (added) {
        const char* count = PQcmdTuples(std::get<Result>(stored).get());
        std::from_chars(count, count + std::strlen(count), *added);
    }
    return std::nullopt;
}

std::optional<std::string> Database::command(const char* statement, std::span<const char* const> parameters,
                                             std::string* sqlState)
{
    const auto done = execute(statement, Answer::Done, parameters, sqlState);
    if (const auto* problem = std::get_if<std::string>(&done))
        return *problem;
    return std::nullopt;
}

std::string Database::user() const
{
    return PQuser(connection.get());
}

std::variant<std::vector<Database::Row>, std::string> Database::select(const char* statement,
                                                                      std::span<const char* const> parameters,
                                                                      std::string* sqlState)
{
    const auto selected = execute(statement, Answer::Rows, parameters, sqlState);
    if (const auto* problem = std::get_if<std::string>(&selected))
        return *problem;
    const PGresult* result = std::get<Result>(selected).get();
    std::vector<Row> rows(static_cast<std::size_t>(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
        for (int column = 0; column < PQnfields(result); ++column)
            rows[static_cast<std::size_t>(row)].push_back(textOrNullAt(result, row, column));
    return rows;
}

std::optional<std::string> Database::listen(const std::string& channel)
{
    char* quoted = PQescapeIdentifier(connection.get(), channel.c_str(), channel.size());
    if (!quoted)
        return lastError();
    const std::string statement = "LISTEN " + std::string(quoted);
    PQfreemem(quoted);
    return command(statement.c_str());
}

std::variant<std::vector<std::string>, std::string> Database::notifications(std::chrono::milliseconds wait)
{
    PGconn* const conn = connection.get();
    const Clock::time_point deadline = Clock::now() + wait;
    std::vector<std::string> payloads;
    for (;;) {
        if (!PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD)
            return lastError();
        // With those that came along with an earlier statement's answer.
        while (PGnotify* notification = PQnotifies(conn)) {
            payloads.emplace_back(notification->extra);
            PQfreemem(notification);
        }
        if (!payloads.empty())
            return payloads;
        if (auto problem = waitFor(SocketEvent::Readable, deadline)) {
            if (*problem == NoAnswerInTime)
                return payloads;  // quiet all along
            return *problem;
        }
    }
}
