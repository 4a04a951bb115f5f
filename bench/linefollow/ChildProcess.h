// The programs the bench starts: each in a folder, its standard output and error
// in the files "out" and "err" there, read back as they are written.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace linefollow {

// From the interrupt to a station's end: its runs stopped, its records stored.
inline constexpr auto StopLimit = std::chrono::seconds{10};

// A program started in a folder; interrupted, killed if it does not end in time, and
// reaped, whatever happens.
class Process {
public:
    // `command`: the file to start, then its arguments.
    Process(std::vector<std::string> command, std::vector<std::string> environment, const std::filesystem::path& folder);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void interrupt() const;
    // Its exit status (128 + the signal that ended it); killed at `deadline` if it still runs.
    int reap(std::chrono::steady_clock::time_point deadline);

private:
    pid_t pid = 0;
    int exitStatus = -1;
};

// This process's environment for a child, without the project's settings or PostgreSQL's,
// then `settings`.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings);

// The lines a program has written to `path`, up to the last line end: a line being written
// is the next look's.
std::vector<std::string> writtenLines(const std::filesystem::path& path);

}  // namespace linefollow
