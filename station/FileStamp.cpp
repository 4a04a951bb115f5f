/*
 * Gathers a file's identity, size and modification time into one comparable stamp, or none if any
 * of them cannot be read.
 */
#include "station/FileStamp.h"

#include "platform/files/PathText.h"

std::optional<FileStamp> stampOf(const std::string& path)
{
    const std::filesystem::path file = pathOf(path);
    const auto identity = identityAt(file);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // Not asked after a failed size: success here would clear `error` and hide that failure.
    const auto modified = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file, error);
    if (!identity || error)
        return std::nullopt;
    return FileStamp{*identity, size, modified};
}
