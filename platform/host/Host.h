// What the system says about this computer and its user, for the records.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

// This computer's name, in UTF-8; nullopt where the system gives none.
std::optional<std::string> computerName();

// The folder where this user's programs keep their state from run to run:
// $XDG_STATE_HOME, or XDG's default ~/.local/state; %LOCALAPPDATA% on Windows.
// Or why there is none, for the operator.
std::variant<std::filesystem::path, std::string> userStateFolder();

// Where libpq looks for this user's passwords unless PGPASSFILE says, as the user would write it.
const char* passwordFileName();
