// Statements on the connection: records inserted, queries and commands.
#include "database/Database.h"

#include "database/LibpqText.h"
#include "runs/RunResult.h"

#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <string_view>

namespace {

constexpr const char* ColumnList =
    "id, time, station, line, port, adapter_index, adapter_serial, adapter_description, node, image_path, "
    "image_bytes, image_pages, image_sha256, release, unreleased, result, ended, status, message, seconds";
// Only sizes the reservation in store(), whose placeholders count the values themselves. A full
// batch of 1000 records makes 20000 parameters, under the server's 65535.
constexpr int ColumnCount = 20;
// The classes of SQLSTATE in which the server refuses a statement for the values it was given.
constexpr std::string_view DataException = "22";
constexpr std::string_view IntegrityViolation = "23";

// A record's values in the order of ColumnList; nullopt for NULL.
std::vector<std::optional<std::string>> valuesOf(const RunRecord& record)
{
    const auto time = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(record.time));
    // The server matches these to the columns by position alone, so a column added to or moved in
    // ColumnList needs the same change here.
    return {record.id, isoTime(time), record.station, record.line, record.port, std::to_string(record.adapterIndex),
            record.adapterSerial, record.adapterDescription, record.node, record.imagePath,
            std::to_string(record.imageBytes), std::to_string(record.imagePages), record.imageSha256, record.release,
            record.unreleased ? "true" : "false", record.result, record.ended, record.status, record.message,
            shortestText(record.seconds)};
}

}  // namespace

std::optional<StoreProblem> Database::store(std::span<const RunRecord> records, std::size_t* added)
{
    std::string statement = std::string("INSERT INTO runs (") + ColumnList + ") VALUES ";
    std::vector<std::optional<std::string>> values;
    values.reserve(records.size() * ColumnCount);
    // Placeholders number on across records, because each takes the size of values just after its
    // push: the first record gets ($1, ..., $20), the second ($21, ..., $40). The last character
    // written tells whether a comma is due.
    for (const RunRecord& record : records) {
        statement += values.empty() ? "(" : ", (";
        for (auto& value : valuesOf(record)) {
            values.push_back(std::move(value));
            statement += (statement.back() == '(' ? "$" : ", $") + std::to_string(values.size());
        }
        statement += ")";
    }
    // Makes sending the same records again harmless, and also skips the second of two records with
    // one id in the same batch.
    statement += " ON CONFLICT (id) DO NOTHING";
    // These point into the strings of values, which must stay unchanged until execute() returns; a
    // null pointer is sent as NULL.
    std::vector<const char*> parameters;
    parameters.reserve(values.size());
    for (const auto& value : values)
        parameters.push_back(value ? value->c_str() : nullptr);
    std::string sqlState;
    const auto stored = execute(statement.c_str(), Answer::Done, parameters, &sqlState);
    // The first two characters of an SQLSTATE are its class: 23514 sets refusedData, while 42501
    // or an empty state leaves it false, so the caller can tell records that will never be taken
    // from other failures.
    if (const auto* problem = std::get_if<std::string>(&stored))
        return StoreProblem{sqlState.starts_with(DataException) || sqlState.starts_with(IntegrityViolation), *problem};
    // "INSERT 0 n": the rows the conflict clause did not leave out.
    if (added) {
        // The text belongs to the result that stored still holds. With five records sent and two
        // already in the table it is "3", and added becomes 3.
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

std::variant<std::vector<Database::Row>, std::string> Database::select(const char* statement,
                                                                      std::span<const char* const> parameters,
                                                                      std::string* sqlState)
{
    const auto selected = execute(statement, Answer::Rows, parameters, sqlState);
    if (const auto* problem = std::get_if<std::string>(&selected))
        return *problem;
    const PGresult* result = std::get<Result>(selected).get();
    // No rows is an empty vector, not a problem. Each value is copied out, so the rows outlive the
    // result, which is cleared on return.
    std::vector<Row> rows(static_cast<std::size_t>(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
        for (int column = 0; column < PQnfields(result); ++column)
            rows[static_cast<std::size_t>(row)].push_back(textOrNullAt(result, row, column));
    return rows;
}
