// The runs table in a PostgreSQL database, through libpq: one connection, its table
// made ready or checked, records stored, sums of them queried. Not for several threads at once.
// No wait on the server is unbounded: a server or network that stops answering costs
// at most the connect_timeout or AnswerLimit, or less when the caller gives up.
#pragma once

#include "database/ConnectionString.h"
#include "platform/sockets/SocketWait.h"
#include "records/RunRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct pg_conn;
struct pg_result;

// The table's definition, as docs/records.md gives it.
extern const char* const RunsTableDefinition;
// What makes an earlier version's table this one's: the columns it lacks, added at its end.
extern const char* const RunsTableUpgrade;

// What connect() says when the server did not answer by its connect_timeout.
inline constexpr std::string_view NoAnswerInTime = "the server did not answer in time";

// For a front end before its first run: what makes the database unusable for records
// (a connection string libpq rejects, a server that answers and refuses the connection,
// a table "runs" of other columns), or nullopt when it is ready or cannot be reached
// now, which the shipper warns of and outlasts.
// Creates the table where missing.
std::optional<std::string> recordsDatabaseProblem(const std::string& conninfo);

// The server's SQLSTATE where the role may not do what a statement asks.
inline constexpr std::string_view InsufficientPrivilege = "42501";
// The server's SQLSTATE for a table that is not there.
inline constexpr std::string_view UndefinedTable = "42P01";

struct TableProblem {
    bool wrongColumns = false;  // a table "runs" without a record's columns: no use retrying
    std::string text;
};

struct StoreProblem {
    // The server refuses a record's values (SQLSTATE class 22, data exception, or 23,
    // integrity constraint violation): the same records are refused however often sent.
    bool refusedData = false;
    std::string text;
};

class Database {
public:
    // Asked every few milliseconds while waiting on the server: true ends the wait at once,
    // the statement not done.
    using GiveUp = std::function<bool()>;

    // Connected, or libpq's reason why not. Waits at most a few seconds for the whole
    // of connecting unless the connection string asks for another connect_timeout.
    // The server is asked to give up a statement that waits long for a lock or runs
    // long, unless the connection string gives its own options.
    static std::variant<Database, std::string> connect(const std::string& conninfo, GiveUp giveUp = {});

    // Whether a server answers at the connection string's address (libpq's ping), though it
    // may refuse the connection itself: a wrong password, a missing database, a server
    // starting up. Waits at most as long as connect() would.
    static bool answers(const std::string& conninfo);
    // Whether that server takes connections now (it is not starting up, shutting down or
    // recovering): one that refused a connect() all the same refused its role, password or
    // database name.
    static bool takesConnections(const std::string& conninfo);
    // Whether the connection is still there: false once a statement found it lost.
    bool open() const;

    // Creates the table and its indexes where missing, or upgrades an earlier version's
    // where this role owns it; nothing when a table of that name lacks other columns.
    std::optional<TableProblem> prepareRunsTable();
    // The table as it is, enough for a report: missing, or without the columns of an
    // earlier version's, is a problem. More columns than those are not.
    std::optional<TableProblem> checkRunsTable();

    // Stores the records in one statement, each once: a record whose id the table
    // holds already is left as it is. Returns why they are not stored, if so; where
    // `added` is given and they are, how many of them the table did not hold yet.
    std::optional<StoreProblem> store(std::span<const RunRecord> records, std::size_t* added = nullptr);

    // A query's rows, each value as the server shows it and nullopt for NULL: for queries
    // that return a few rows, such as sums.
    using Row = std::vector<std::optional<std::string>>;
    std::variant<std::vector<Row>, std::string> select(const char* statement, std::span<const char* const> parameters,
                                                       std::string* sqlState = nullptr);

    // A statement that returns no rows, such as a table's definition; why it failed, if
    // it did, and where `sqlState` is given, the server's SQLSTATE for it.
    std::optional<std::string> command(const char* statement, std::span<const char* const> parameters = {},
                                       std::string* sqlState = nullptr);

    // The role the connection acts as.
    std::string user() const;

    // Asks the server for the notifications on `channel` from now on; why not, if so.
    std::optional<std::string> listen(const std::string& channel);
    // The payloads of the notifications heard, as soon as there is one, or none once `wait`
    // has passed; or why the connection failed (a server gone), or the caller gave up.
    std::variant<std::vector<std::string>, std::string> notifications(std::chrono::milliseconds wait);

    // Most records one store() takes: the server takes at most 65535 parameters.
    static constexpr std::size_t BatchLimit = 1000;
    // Longest wait for a statement's answer: past the server's own statement_timeout,
    // silence means the server or the network is gone.
    static constexpr std::chrono::seconds AnswerLimit{35};

private:
    struct Finish {
        void operator()(pg_conn* connection) const;
    };
    struct Clear {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, Clear>;
    enum class Answer { Rows, Done };

    Database(pg_conn* connection, GiveUp giveUp) : connection(connection), giveUp(std::move(giveUp)) {}
    std::string lastError() const;
    // Sends the statement, with its parameters if any, and waits for its answer: the last
    // result when it is the answer expected, the reason otherwise; and, where `sqlState` is
    // given and the server refused the statement, the server's SQLSTATE for it.
    std::variant<Result, std::string> execute(const char* statement, Answer expected,
                                              std::span<const char* const> parameters = {},
                                              std::string* sqlState = nullptr);
    // Until the socket is ready for `event`; the reason when it is not by `deadline` or the
    // caller gave up.
    std::optional<std::string> waitFor(SocketEvent event, std::chrono::steady_clock::time_point deadline) const;
    // The table's columns, name and type, sorted; empty when there is no such table.
    std::variant<std::vector<std::string>, std::string> columns();

    std::unique_ptr<pg_conn, Finish> connection;
    GiveUp giveUp;
};
