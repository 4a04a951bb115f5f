// Whole lines from several threads to one descriptor, never interleaved: progress
// lines on standard error. Run records go to their file through records/RecordWriter.h.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

// Writes all of `text`, going on after an interrupted call; gives up on an error
// (a full disk, a closed pipe): the runs go on regardless.
void writeWhole(int fd, std::string_view text);

class LineSink {
public:
    // Writes to `fd`, which stays open; standard error, for one.
    explicit LineSink(int fd) : fd(fd) {}

    // Writes `line` and a line end with one call where the file takes it whole.
    void write(std::string_view line);

private:
    int fd;
    std::mutex mutex;
};
