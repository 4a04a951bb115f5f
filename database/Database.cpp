// The connection and its waits: connecting within its time-out, every answer awaited in
// slices that hear the caller give up, the notifications listened for.
#include "database/Database.h"

#include "database/LibpqText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>

namespace {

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

}  // namespace

void Database::Finish::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

void Database::Clear::operator()(pg_result* result) const
{
    PQclear(result);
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

std::string Database::user() const
{
    return PQuser(connection.get());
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
