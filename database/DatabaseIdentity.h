// The database's own id, so that runs and a station's copy of a release name the
// database they belong to, whatever address reached it.
#pragma once

#include "database/Database.h"

#include <optional>
#include <string>
#include <variant>

// One row: the database's id, made once, which any role may read; as docs/releases.md gives it.
extern const char* const DatabaseIdentityDefinition;

// The database's id; nullopt where its owner has not made one yet (an earlier version's
// init). Or why it could not be read, and where `sqlState` is given, the server's SQLSTATE.
std::variant<std::optional<std::string>, std::string> databaseId(Database& database, std::string* sqlState = nullptr);
