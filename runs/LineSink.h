// Whole lines from several threads to one file, never interleaved.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <variant>

// Writes all of `text`, going on after an interrupted call; gives up on an error
// (a full disk, a closed pipe): the runs go on regardless.
void writeWhole(int fd, std::string_view text);

class LineSink {
public:
    // Writes to `fd`, which stays open; standard error, for one.
    explicit LineSink(int fd) : fd(fd) {}
    // Appends to the file at `path`, created where missing; or why it cannot be opened.
    static std::variant<LineSink, std::string> appendingTo(const std::string& path);

    LineSink(LineSink&& other) noexcept;
    LineSink& operator=(LineSink&&) = delete;
    ~LineSink();

    // Writes `line` and a line end with one call where the file takes it whole.
    void write(std::string_view line);

private:
    LineSink(int fd, bool owned) : fd(fd), owned(owned) {}

    int fd;
    bool owned = false;
    std::mutex mutex;
};
