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

// In the folder: `current` kept as the line's last known release, or, where the line has
// none in force, the last one forgotten, so that a withdrawn release is not flashed while
// the database is away. What the operator is told where it could not be.
std::optional<std::string> keepLineRelease(const std::string& line, const std::optional<ReleasedImage>& current);

// The line's last known release, read back and checked against its SHA-256: nullopt
// where none was kept, and what the operator is told where the copy is unusable.
std::variant<std::optional<ReleasedImage>, std::string> cachedRelease(const std::filesystem::path& folder,
                                                                      const std::string& line);
