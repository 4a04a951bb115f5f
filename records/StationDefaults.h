// A station's defaults: where its records come from and go first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

// The station's name in its records: T728K_STATION where set (two shells on one
// machine can be two stations), the host name otherwise.
std::string stationName();

// The spool when --db comes without --log: t728k-upl/runs.jsonl in the user's state
// folder ($XDG_STATE_HOME or ~/.local/state; %LOCALAPPDATA% on Windows); or why there is none.
std::variant<std::filesystem::path, std::string> defaultSpool();

// The database when the command line names none: T728K_DB where set.
std::optional<std::string> defaultDatabase();

// The production line when the command line names none: T728K_LINE where set.
std::optional<std::string> defaultLine();

// How long a line's station flashes its copy of the release while the database cannot be
// reached, when the command line does not say: T728K_OFFLINE_FOR where set.
std::optional<std::string> defaultOfflineFor();
