// The image a run sends, with where it stands on a production line: shared by the
// runs that send it, and kept while any of them does, so that a station can take up
// a new release between two modules while runs of the old one go on.
#pragma once

#include "runs/FlashImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a run's image stands on a production line.
struct LineRelease {
    std::optional<std::string> line;     // the station's production line, where it has one
    std::optional<std::string> release;  // the line's release the run flashed: its SHA-256
    bool unreleased = false;             // an image let through that is not the line's release
    std::optional<std::string> released; // who released it, and when: "released by anna at 2026-…Z"
};

struct RunImage {
    FlashImage image;  // its bytes are `owned`'s, or a buffer that outlives every run
    LineRelease release{};
    std::shared_ptr<const std::vector<std::uint8_t>> owned{};
};
