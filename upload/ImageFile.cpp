#include "upload/ImageFile.h"

#include <filesystem>
#include <fstream>

ImageLoad loadImageFile(const std::filesystem::path& path, std::span<uint8_t, ImageBufferSize> buffer)
{
    // Follows links: a link to nowhere is no file.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return {ImageFileFault::Missing, {}};
    // Anything else (a folder, a pipe, a device) could block or never end.
    if (!std::filesystem::is_regular_file(status))
        return {ImageFileFault::Unreadable, {}};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return {ImageFileFault::Unreadable, {}};
    if (size > buffer.size())
        return {ImageFileFault::TooLarge, {}};

    std::ifstream file(path, std::ios::binary);
    const auto length = static_cast<std::streamsize>(size);
    // A file that shrank since its size was taken reads short.
    if (!file.read(reinterpret_cast<char*>(buffer.data()), length) || file.gcount() != length)
        return {ImageFileFault::Unreadable, {}};
    return {ImageFileFault::None, buffer.first(static_cast<std::size_t>(size))};
}

ImageFileReport reportOf(ImageFileFault fault, std::string_view fileName)
{
    const std::string name(fileName);
    switch (fault) {
    case ImageFileFault::Missing:
        return {name + " not found", "Error No File"};
    case ImageFileFault::TooLarge:
        return {name + " is larger than " + std::to_string(ImageBufferSize) + " bytes", "Error File Size"};
    case ImageFileFault::Unreadable:
    case ImageFileFault::None:
        break;
    }
    return {name + " cannot be read", "Error Read File"};
}
