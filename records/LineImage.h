// The image a station of a production line flashes: the line's current release,
// fetched from the database (or the station's copy of it while the database is away),
// or an image file that is that release; any file only where let through as unreleased.
#pragma once

#include "runs/FlashImage.h"
#include "runs/RunImage.h"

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
};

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

// "line 3: no release in force: no new module is started", as a station of the line says it.
inline std::string noReleaseNotice(const std::string& line)
{
    return "line " + line + ": no release in force: no new module is started";
}

struct LineImage : RunImage {
    // The line has no release in force: nothing to flash until one comes.
    bool noRelease = false;
    // What the operator is told once: the release flashed, the database away.
    std::vector<std::string> notes{};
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
// The release now in force (nullptr: none) and what the operator is told of it; called
// only when it changes from `known`, the SHA-256 of the image the station starts with.
using ReleaseChanged = std::function<void(std::shared_ptr<const RunImage> image, const std::string& notice)>;
// Warnings: the database away, and back.
using FollowerWarning = std::function<void(const std::string& text)>;
std::unique_ptr<LineFollower> followLine(const LineChoice& choice, const std::optional<std::string>& known,
                                         ReleaseChanged changed, FollowerWarning warn);
