// The images released for the production lines, in the same database as the runs:
// a history of releases and withdrawals that is only ever added to. A line's current
// release is its newest release not withdrawn since.
#pragma once

#include "database/Database.h"
#include "database/DatabaseIdentity.h"
#include "releases/LineImage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The table's definition, as docs/releases.md gives it.
extern const char* const ReleasesTableDefinition;

// Where a change of a line's release is announced (its payload: the line).
inline constexpr const char* ReleasesChannel = "t728k_releases";

// One entry of the history: a release, or the withdrawal of one.
struct ReleaseEvent {
    std::int64_t number = 0;  // the order of the history
    std::string line;
    bool withdrawal = false;
    std::string sha256;
    std::string name;  // the image file's name, as released
    int bytes = 0;
    int pages = 0;
    std::optional<std::string> note;
    std::string who;   // the role that released or withdrew
    std::string time;  // ISO 8601, UTC, to the second
};

// "released by anna at 2026-12-13T14:02:11Z".
std::string releasedText(const ReleaseEvent& release);
// "T728K_01.ccy 9f2c4e1a… released by anna at 2026-12-13T14:02:11Z".
std::string releaseText(const ReleaseEvent& release);

struct ReleaseProblem {
    // The input names nothing there is (an unknown line or SHA-256): nothing was stored.
    bool badInput = false;
    std::string text;
};

// Creates every table and index the programs use where missing, and upgrades an earlier
// version's runs table: for the role that is to own them.
std::optional<ReleaseProblem> initialiseTables(Database& database);

// The database's id; nullopt where its owner has not made one yet (an earlier version's init).
std::variant<std::optional<std::string>, ReleaseProblem> databaseIdentity(Database& database);

// Stores `image` as the line's current release, and announces it.
struct ImageToRelease {
    std::string name;
    std::span<const std::uint8_t> bytes;
    int pages = 0;
    std::string sha256;
};
std::variant<ReleaseEvent, ReleaseProblem> addRelease(Database& database, const std::string& line,
                                                      const ImageToRelease& image, const std::optional<std::string>& note);

// The line's release whose SHA-256 starts with `prefix` (lower-case hexadecimal) is
// withdrawn, and the change announced: the line falls back to its release before.
struct Withdrawn {
    ReleaseEvent withdrawal;
    std::optional<ReleaseEvent> current;  // what the line flashes now
};
std::variant<Withdrawn, ReleaseProblem> withdrawRelease(Database& database, const std::string& line,
                                                        const std::string& prefix, const std::optional<std::string>& note);

// A release with its image, whose bytes match its SHA-256.
struct ReleasedImage {
    ReleaseEvent release;
    std::vector<std::uint8_t> bytes;
};
// The line's current release with its image; nullopt where the line has none in force.
std::variant<std::optional<ReleasedImage>, ReleaseProblem> fetchCurrentRelease(Database& database,
                                                                               const std::string& line);

// Where `line` has never had a release, so said with the lines that have, most likely a
// typo: "line l1 has never had a release (lines with releases: L1, L3; did you mean L1?)".
// nullopt where it has had one.
std::variant<std::optional<std::string>, ReleaseProblem> neverReleased(Database& database, const std::string& line);

// Each line's current release (of `line` alone, where given), by line.
std::variant<std::vector<ReleaseEvent>, ReleaseProblem> currentReleases(Database& database,
                                                                        const std::optional<std::string>& line);
// The line's withdrawals numbered after `after`, in their order.
std::variant<std::vector<LineWithdrawal>, ReleaseProblem> withdrawalsAfter(Database& database, const std::string& line,
                                                                           std::int64_t after);
// Every release and withdrawal (of `line` alone, where given), the newest first.
std::variant<std::vector<ReleaseEvent>, ReleaseProblem> releaseHistory(Database& database,
                                                                       const std::optional<std::string>& line);
