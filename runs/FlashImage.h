// The one image every run sends, loaded once and shared read only.
#pragma once

#include "upload/ImageFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

struct FlashImage {
    std::string path;                // as given on the command line
    std::span<const uint8_t> bytes;  // the whole file
    int32_t pages = 0;               // whole pages: what is sent and verified
    std::string sha256;              // of the whole file, lower-case hexadecimal
};

// The image at `path`, read into `buffer`, or what the operator is told when it cannot be used.
std::variant<FlashImage, std::string> loadFlashImage(const std::string& path, std::span<uint8_t, ImageBufferSize> buffer);

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(std::span<const uint8_t> bytes);
