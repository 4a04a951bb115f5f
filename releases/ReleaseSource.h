// Where a line's station takes the release it flashes: from the database whenever a
// server answers there, and from its own copy only while none does. A server that
// answers but does not give the line's release (a wrong password, a missing table, a
// right revoked, a statement cut short) holds new modules instead: a withdrawal made
// meanwhile must not be missed. The copy serves for a limited time after the database
// last confirmed it.
#pragma once

#include "database/Database.h"
#include "releases/LineImage.h"
#include "releases/ReleaseCache.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct ReleaseRead {
    std::optional<ReleasedImage> current;  // nullopt: the line has no release in force
};
struct DatabaseUnreachable {
    std::string why;
};
struct ReleaseRefused {
    std::string why;
};
using ReleaseAnswer = std::variant<ReleaseRead, DatabaseUnreachable, ReleaseRefused>;

// Why connect() failed, sorted: the server's silence, or libpq's ping finding no server,
// make the database unreachable; anything else is a server refusing.
ReleaseAnswer notConnected(const std::string& problem, const std::string& conninfo);

// Asks a connected database for the line's release and keeps the copy of what it says;
// what the operator is told of the copy goes to `notes`.
ReleaseAnswer askForRelease(Database& database, const CopyOwner& owner, std::vector<std::string>& notes);

// "12h", "90m", "0": how long a copy serves after the database last confirmed it.
std::string offlineText(std::chrono::seconds limit);

// The copy that may serve now, the database unreachable; or why none may.
std::variant<KeptRelease, std::string> usableCopy(const CopyOwner& owner, std::chrono::seconds offlineFor,
                                                  WallClock::time_point now);


// Holds and notices, as every station of a line says them.
LineHold refusedHold(const std::string& line, const std::string& why);
LineHold noCopyHold(const std::string& line);
std::string refusedNotice(const std::string& line, const std::string& why, WallClock::time_point since);
std::string onCopyNotice(const std::string& line, const std::string& why, const KeptRelease& copy,
                         WallClock::time_point since);
std::string noCopyNotice(const std::string& line, const std::string& why, const std::string& copyProblem,
                         WallClock::time_point since);
