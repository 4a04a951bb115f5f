// The firmware image file: raw image bytes with no header, trailer or checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// The window's image file, in the current directory.
inline constexpr char ImageFileName[] = "T728K_01.ccy";
inline constexpr std::size_t ImageBufferSize = 200000;
inline constexpr std::size_t PageSize = 256;

enum class ImageFileFault {
    None,
    Missing,     // no file of that name
    Unreadable,  // not a regular file, or it cannot be opened or read in full
    TooLarge,    // more bytes than the buffer holds
};

struct ImageLoad {
    ImageFileFault fault = ImageFileFault::None;
    std::span<const uint8_t> image;  // the bytes read, at the start of the buffer; empty on a fault
};

// Reads the whole file into the start of `buffer`. A file that does not fit is not read at all.
ImageLoad loadImageFile(const std::filesystem::path& path, std::span<uint8_t, ImageBufferSize> buffer);

// What the operator is told about a fault: the message box and the status text.
struct ImageFileReport {
    std::string messageBox;  // e.g. "T728K_01.ccy not found"
    std::string statusText;  // e.g. "Error No File"
};
ImageFileReport reportOf(ImageFileFault fault, std::string_view fileName);
