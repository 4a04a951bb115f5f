/*
 * Defines the single-row table that holds a database's id and reads that id back through
 * Database::select(), keeping "no id yet" apart from "could not be read".
 */
#include "database/DatabaseIdentity.h"

#include <vector>

// The key on one_row, which can only be true, admits one row, so running this again conflicts and
// keeps the first id.
const char* const DatabaseIdentityDefinition =
    "CREATE TABLE IF NOT EXISTS database_identity (\n"
    "    id uuid NOT NULL DEFAULT gen_random_uuid(),\n"
    "    one_row boolean PRIMARY KEY DEFAULT true CHECK (one_row)\n"
    ");\n"
    "INSERT INTO database_identity DEFAULT VALUES ON CONFLICT DO NOTHING;\n"
    "GRANT SELECT ON database_identity TO PUBLIC;\n";

std::variant<std::optional<std::string>, std::string> databaseId(Database& database, std::string* sqlState)
{
    std::string state;
    auto rows = database.select("SELECT id FROM database_identity", {}, &state);
    if (sqlState)
        *sqlState = state;
    if (const auto* problem = std::get_if<std::string>(&rows)) {
        // A database its owner has not run init on since it came: it has none yet.
        if (state == UndefinedTable)
            return std::nullopt;
        return *problem;
    }
    const auto& found = std::get<std::vector<Database::Row>>(rows);
    // An empty table counts as no id yet, like a missing one.
    return found.empty() ? std::nullopt : found.front().at(0);
}
