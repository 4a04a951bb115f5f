// The copies of releases a station keeps, so that it goes on flashing its line's
// release while the database cannot be reached: t728k-upl/releases in the user's state
// folder, beside the default spool, used only while it and every file of it are the
// user's alone. A copy belongs to one database and line: the database as its connection
// string names it, and its id where it has one. Images are named by their SHA-256.
#pragma once

#include "platform/files/PrivateFolder.h"
#include "releases/Releases.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

using WallClock = std::chrono::system_clock;

// Whose copy: the database (databasePlace()) and the line.
struct CopyOwner {
    std::string database;
    std::string line;
};
CopyOwner copyOwner(const std::string& conninfo, const std::string& line);

struct KeptRelease {
    ReleasedImage image;
    std::optional<std::string> databaseId;  // the id of the database it came from, where it had one
    WallClock::time_point confirmed;        // when that database last said it is the line's release
};

// The folder, checked, or why no copy may be used or kept there (with what to do about it).
std::variant<PrivateFolder, std::string> releaseCopies();

// Keeps `current` as the line's release, confirmed by the database `databaseId` at
// `confirmed`; where the line has none in force, forgets its copy, so that a withdrawn
// release is never flashed. What the operator is told where it could not be done.
std::optional<std::string> keepLineRelease(const CopyOwner& owner, const std::optional<ReleasedImage>& current,
                                           const std::optional<std::string>& databaseId, WallClock::time_point confirmed);
// The database confirmed the copy again at `confirmed`: only its entry is written.
std::optional<std::string> confirmLineRelease(const CopyOwner& owner, WallClock::time_point confirmed);

// The line's copy, read back and checked against its SHA-256: nullopt where none was kept,
// and why the copy cannot be used where it cannot ("its entry is damaged").
std::variant<std::optional<KeptRelease>, std::string> keptRelease(const CopyOwner& owner);
