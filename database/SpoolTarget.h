// The database a spool's runs are recorded for, kept in a file beside the spool: a
// shipper sends only the runs of the database it names, so that runs a station kept
// while it was given a wrong port or another server never reach the factory's
// database. Runs recorded for another database are set aside in a file of their own,
// for that database's import.
#pragma once

#include "database/Database.h"

#include <filesystem>
#include <optional>
#include <string>

struct SpoolTarget {
    DatabaseAddress address;        // as the connection string named it
    std::optional<std::string> id;  // the database's own id, once a shipper reached it and it had one

    bool operator==(const SpoolTarget&) const = default;
};

// Whether runs recorded for `recorded` belong to the database at `address` whose id is
// `id` (unknown before it is reached): the same address, and the same id where both are known.
bool sameDatabase(const SpoolTarget& recorded, const DatabaseAddress& address, const std::optional<std::string>& id);

// The file beside `spool` that names its database.
std::filesystem::path targetFileOf(const std::filesystem::path& spool);
// The database the file beside `spool` names; nullopt where there is none (a spool of
// an earlier version, whose runs the first shipper takes as its own) or it names none.
std::optional<SpoolTarget> recordedTarget(const std::filesystem::path& spool);
// Names `target` in the file beside `spool`; false where it could not be written.
bool recordTarget(const std::filesystem::path& spool, const SpoolTarget& target);

// Where runs of `owner` are set aside: a file beside the spool named by the database.
std::filesystem::path setAsideFileOf(const std::filesystem::path& spool, const SpoolTarget& owner);

// "localhost 5433 factory", and its id where known.
std::string targetText(const SpoolTarget& target);
// The command that stores the runs of `file` in `owner`'s database.
std::string importCommand(const SpoolTarget& owner, const std::filesystem::path& file);
