/*
 * Builds a subquery over the runs table that has the same later columns whatever the table's age,
 * and writes lists as PostgreSQL array text. readableRuns() asks the catalog which of those
 * columns exist and fills in the others, so the caller's statement can name them all.
 */
#include "database/ReadableRuns.h"

#include <algorithm>
#include <array>

namespace {

struct LaterColumn {
    const char* name;
    const char* absent;  // what stands for it in a table without it
};

// The columns later versions added that the reports read.
constexpr std::array<LaterColumn, 4> LaterColumns{{{"ended", "NULL::text"},
                                                   {"module", "NULL::text"},
                                                   {"scan", "NULL::text"},
                                                   {"reflash", "false"}}};

constexpr const char* PresentColumnsStatement =
    "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass('runs') AND NOT attisdropped "
    "AND attname IN ('ended', 'module', 'scan', 'reflash')";

}  // namespace

std::variant<RunsSubquery, std::string> readableRuns(Database& database)
{
    const auto found = database.select(PresentColumnsStatement, {});
    if (const auto* problem = std::get_if<std::string>(&found))
        return *problem;
    const auto& rows = std::get<std::vector<Database::Row>>(found);
    const auto present = [&](const char* name) {
        return std::ranges::any_of(rows, [&](const Database::Row& row) { return row.at(0) == name; });
    };
    // A table without "ended" has only its runs' statuses to tell a failure's cause.
    std::string text = std::string("(SELECT *, ") +
                       (present("ended") ? "coalesce(ended, status, '-')" : "coalesce(status, '-')") + " AS cause";
    // Only missing columns are added, since SELECT * already brings the others and a second of the
    // same name would be ambiguous. Without scan and reflash, the text gains ", NULL::text AS
    // scan, false AS reflash".
    for (const LaterColumn& column : LaterColumns)
        if (!present(column.name))
            text += std::string(", ") + column.absent + " AS " + column.name;
    return RunsSubquery{text + " FROM runs)"};
}

std::string textArray(const std::vector<std::string>& elements)
{
    // Quoting every element keeps commas, braces, empty texts and the word NULL as plain text: a"b
    // and c become {"a\"b","c"}.
    std::string literal = "{";
    for (const std::string& element : elements) {
        literal += literal.size() > 1 ? ",\"" : "\"";
        for (const char c : element) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}
