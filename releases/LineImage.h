// The image a station of a production line flashes: the line's current release,
// fetched from the database (or the station's copy of it while the database is away),
// or an image file that is that release; any file only where let through as unreleased.
#pragma once

#include "runs/FlashImage.h"
#include "runs/RunImage.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct LineChoice {
    std::string line;
    std::string database;                  // its connection string
    std::optional<std::string> imagePath;  // a file to flash instead of fetching the release
    bool unreleased = false;               // the file goes through even where it is not the release
    // How long the station's copy of the release serves after the database last confirmed
    // it, while the database cannot be reached; 0: never.
    std::chrono::seconds offlineFor = DefaultOfflineFor;

    static constexpr std::chrono::seconds DefaultOfflineFor = std::chrono::hours(12);
};

// --offline-for (or T728K_OFFLINE_FOR): "90m", "12h", "2d", "30s" or "0"; or the usage error.
std::variant<std::chrono::seconds, std::string> offlineLimit(const std::string& text);
// Sets the line's offlineFor from --offline-for (`option`), else T728K_OFFLINE_FOR; the usage
// error where it is not a duration, or is given without a line.
std::optional<std::string> chooseOfflineFor(std::optional<LineChoice>& line, const std::optional<std::string>& option);
// Why `line` cannot name a production line: empty, or white space alone (a script's
// unset variable), which would release, withdraw, list or flash another line than meant.
// The usage error of every program's --line; nullopt where it names one.
std::optional<std::string> lineNameProblem(std::string_view line);

// The line a station's command line chose (`line`: --line, or T728K_LINE), checked
// against the rest of it: the database its releases are in, and the image file given
// with it (nullopt: the default file, never flashed in place of the release); or the
// usage error.
std::variant<std::optional<LineChoice>, std::string> chosenLine(const std::optional<std::string>& line,
                                                                const std::optional<std::string>& database,
                                                                const std::optional<std::string>& imagePath,
                                                                bool unreleased);

// "9f2c4e1a…": a SHA-256 in its first digits, as said to the operator.
std::string shortSha256(const std::string& sha256);

// "line 3", as every text of a line's station names it.
inline std::string lineText(const std::string& line)
{
    return "line " + line;
}

// "line 3: no release in force: no new module is started", as a station of the line says it.
inline std::string noReleaseNotice(const std::string& line)
{
    return lineText(line) + ": no release in force: no new module is started";
}

// Why a line's station starts no new module: as a waiting tile says it ("line 3 has no
// release in force") and as the top bar does, beside the line's name ("no release in force").
struct LineHold {
    std::string tile;
    std::string bar;

    bool operator==(const LineHold&) const = default;
};
LineHold noReleaseHold(const std::string& line);

// Where a line's station stands: following the database, flashing its own copy while the
// database cannot be reached, or holding new modules.
struct LineStanding {
    std::optional<LineHold> hold{};  // why no new module starts, where none does
    // While the station's copy serves: since when the database cannot be reached.
    std::optional<std::chrono::system_clock::time_point> onCopySince{};

    bool operator==(const LineStanding&) const = default;
};

// "2026-12-14T10:32:05Z": a wall-clock time as the operator is told it, as a release's.
std::string wallTimeText(std::chrono::system_clock::time_point time);
// "since 2026-12-14T10:32:05Z".
std::string sinceText(std::chrono::system_clock::time_point time);
// "this station's copy since …: the database cannot be reached", as the top bar says it.
std::string onCopyText(std::chrono::system_clock::time_point since);

struct LineImage : RunImage {
    LineStanding standing{};
    // What the operator is told once: the database away, a file that is not the release.
    std::vector<std::string> notes{};
    // "line 3: T728K_02.ccy 51d07c3b… released by …", for a front end that names the
    // release nowhere else; a station's first line and top bar do.
    std::optional<std::string> releaseNote{};
};

// The image (or, without a file, that the line has no release in force), or what the
// operator is told where there is none to flash. A file is read into `fileBuffer`.
std::variant<LineImage, std::string> lineImage(const LineChoice& choice, std::span<std::uint8_t, ImageBufferSize> fileBuffer);

// The image file at `path`, read into `fileBuffer`; or, with a line, lineImage's choice.
std::variant<LineImage, std::string> chosenImage(const std::string& path, const std::optional<LineChoice>& line,
                                                 std::span<std::uint8_t, ImageBufferSize> fileBuffer);

// A station following its line's releases: each release or withdrawal reaches it within
// a few seconds, on a thread of the follower's own, until the follower is destroyed.
class LineFollower {
public:
    virtual ~LineFollower() = default;
};
// The image new modules now get (nullptr: none, held as `standing` says) and what the
// operator is told of it; called only when either changes from what the station started with.
using ReleaseChanged = std::function<void(std::shared_ptr<const RunImage> image, const LineStanding& standing,
                                          const std::string& notice)>;
// A release its line withdrew: the runs of it that began before `time` flashed a module
// with a release since withdrawn.
struct LineWithdrawal {
    std::int64_t number = 0;  // its place in the line's history
    std::string sha256;
    std::chrono::system_clock::time_point time;
};
// The line's withdrawals not told yet, in their order; at the first look, every one it has had.
using ReleasesWithdrawn = std::function<void(const std::vector<LineWithdrawal>& withdrawals)>;
// Warnings: a copy that could not be kept.
using FollowerWarning = std::function<void(const std::string& text)>;
std::unique_ptr<LineFollower> followLine(const LineChoice& choice, const LineImage& start, ReleaseChanged changed,
                                         ReleasesWithdrawn withdrawn, FollowerWarning warn);
