// What the runs table knows of a module, by its scanned serial (the index on "module"):
// its runs, whether it was flashed, and the station's question before flashing it.
#pragma once

#include "database/Database.h"
#include "records/RunRecord.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The module's runs that began in [since, until), milliseconds since 1970 UTC, the oldest
// first (equal times in the order of their ids); or why the server did not give them.
std::variant<std::vector<RunRecord>, std::string> moduleRuns(Database& database, const std::string& module,
                                                             std::optional<std::int64_t> since,
                                                             std::optional<std::int64_t> until);

// Those of the serials, in their order, that have no run that flashed them (with the
// image of that SHA-256, where one is given); or why the server did not say.
std::variant<std::vector<std::string>, std::string> unflashedModules(Database& database,
                                                                     const std::vector<std::string>& serials,
                                                                     const std::optional<std::string>& sha256);

// A station's lookup before flashing a module takes so long at most, connecting included.
inline constexpr std::chrono::milliseconds FlashLookupLimit{2000};

// The newest run that flashed the module with the image of that SHA-256, on any station;
// none where there is none, and none where the database cannot be reached or does not
// answer within FlashLookupLimit, with the reason in `problem` where it is given.
std::optional<RunRecord> latestFlash(const std::string& conninfo, const std::string& module,
                                     const std::string& sha256, std::string* problem = nullptr);
