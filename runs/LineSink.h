// Whole lines from several threads to one descriptor, never interleaved: progress
// lines on standard error. Run records go to their file through records/RecordWriter.h.
#pragma once

#include "platform/streams/WriteWhole.h"

#include <mutex>
#include <string>
#include <string_view>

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
