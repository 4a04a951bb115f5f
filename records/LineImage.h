// The image a station of a production line flashes: the line's current release,
// fetched from the database (or the station's copy of it while the database is away),
// or an image file that is that release; any file only where let through as unreleased.
#pragma once

#include "runs/FlashImage.h"
#include "runs/RunResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct LineChoice {
    std::string line;
    std::string database;                  // its connection string
    std::optional<std::string> imagePath;  // a file to flash instead of fetching the release
    bool unreleased = false;               // the file goes through even where it is not the release
};

struct LineImage {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes{};  // the fetched image's, which `image` shows
    FlashImage image;
    LineRelease release{};
    // What the operator is told once: the release flashed, the database away.
    std::vector<std::string> notes{};
};

// The image, or what the operator is told where there is none to flash. A file is read
// into `fileBuffer`.
std::variant<LineImage, std::string> lineImage(const LineChoice& choice, std::span<std::uint8_t, ImageBufferSize> fileBuffer);
