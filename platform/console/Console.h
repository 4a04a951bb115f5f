// The console (terminal) behind a standard stream: whether the live progress
// display can be drawn on it, and its size. ConsolePosix.cpp, ConsoleWindows.cpp.
#pragma once

#include <optional>

// The C runtime's descriptors of the standard streams, the same on both systems.
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// True when `fd` is a console that draws the cursor-moving control sequences of
// the live display: a terminal on POSIX; on Windows a console that takes virtual-
// terminal sequences once asked to (Windows 10 and later). False for a file, a
// pipe or the null device: plain lines there.
bool isLiveConsole(int fd);

struct ConsoleSize {
    int height;
    int width;
};

// The visible size in characters; nothing where `fd` is no console or will not say.
std::optional<ConsoleSize> consoleSize(int fd);
