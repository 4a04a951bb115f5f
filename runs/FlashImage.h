// The one image every run sends, loaded once and shared read only.
#pragma once

#include "upload/ImageFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct FlashImage {
    std::string path;                // as given on the command line
    std::span<const uint8_t> bytes;  // the whole file
    int32_t pages = 0;               // whole pages: what is sent and verified
    std::string sha256;              // of the whole file, lower-case hexadecimal
};

// The image at `path`, read into `buffer`, or what the operator is told when it cannot be
// used: also when it holds not one whole page.
std::variant<FlashImage, std::string> loadFlashImage(const std::string& path, std::span<uint8_t, ImageBufferSize> buffer);

// The boot loader takes whole pages: for an image that ends in part of one, what the
// operator is told once before flashing, e.g. "firmware.ccy: 5000 bytes, 19 whole pages;
// the last 136 bytes are not sent". Nothing for an image of whole pages.
std::optional<std::string> partPageNote(const FlashImage& image);

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(std::span<const uint8_t> bytes);

// `bytes` in lower-case hexadecimal, two digits each.
std::string lowerHex(std::span<const uint8_t> bytes);
// The bytes of hexadecimal digits, two each, as lowerHex writes them; nullopt for anything else.
std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view hex);
