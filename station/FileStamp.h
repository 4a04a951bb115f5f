// The image file as the station read it, so that a change on disk is noticed.
#pragma once

#include "platform/files/File.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A change in any of these is a new file.
struct FileStamp {
    FileIdentity identity;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileStamp&) const = default;
};

// None where the file cannot be looked at.
std::optional<FileStamp> stampOf(const std::string& path);
