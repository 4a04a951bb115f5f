// The firmware image file: raw image bytes under a fixed name in the current
// directory, with no header, trailer or checksum.
#pragma once

#include <cstdint>
#include <span>

inline constexpr char ImageFileName[] = "T728K_01.ccy";

enum class ImageFileFault {
    None,
    Missing,     // no file of that name
    Unreadable,  // not a regular file, or it cannot be opened or read in full
    TooLarge,    // more bytes than the buffer holds
};

struct LoadedImage {
    ImageFileFault fault = ImageFileFault::None;
    int32_t size = 0;  // bytes now at the start of the buffer; 0 on a fault
};

// Reads the whole image file into the start of `buffer`. A file that does not
// fit is not read at all.
LoadedImage loadImageFile(std::span<uint8_t> buffer);
