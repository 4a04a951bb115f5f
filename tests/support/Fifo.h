// A named pipe where a file is expected, for the cases of an image that is no
// regular file. FifoPosix.cpp, FifoWindows.cpp.
#pragma once

#include <filesystem>

// False on Windows, whose named pipes live in a namespace of their own, never in a folder.
bool foldersHoldFifos();

bool makeFifo(const std::filesystem::path& path);
