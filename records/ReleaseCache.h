// The copies of releases a station keeps, so that it goes on flashing its line's
// release while the database is away: t728k-upl/releases in the user's state folder,
// beside the default spool, for the user alone and never written through a link.
// Each image is named by its SHA-256, and each line's last known release by the line.
#pragma once

#include "records/Releases.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

// The folder, or why there is none.
std::variant<std::filesystem::path, std::string> releaseCacheFolder();

// Keeps `image` as the line's last known release; why not, where it could not.
std::optional<std::string> cacheRelease(const std::filesystem::path& folder, const std::string& line,
                                        const ReleasedImage& image);

// The line has no release in force any more: its last known one is forgotten, so that
// a withdrawn release is not flashed while the database is away. Why not, where it could not.
std::optional<std::string> forgetRelease(const std::filesystem::path& folder, const std::string& line);

// The line's last known release, read back and checked against its SHA-256: nullopt
// where none was kept, and what the operator is told where the copy is unusable.
std::variant<std::optional<ReleasedImage>, std::string> cachedRelease(const std::filesystem::path& folder,
                                                                      const std::string& line);
