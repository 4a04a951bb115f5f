// The progress display on a terminal: one line per adapter, drawn over itself.
#pragma once

#include "runs/Progress.h"

#include <string>
#include <vector>

struct ProgressRow {
    std::string name;  // the adapter's serial number; at a station, its port and serial number
    ProgressSnapshot progress;
};

class LiveDisplay {
public:
    explicit LiveDisplay(int terminalFd) : fd(terminalFd) {}
    // Draws `rows` over what the last call drew.
    void draw(const std::vector<ProgressRow>& rows);
    // Clears what the last call drew, so that other lines can be written in its place.
    void erase();

private:
    // Up to the display's first line, and clear from there down.
    std::string backToTheFirstLine() const;

    const int fd;
    int linesDrawn = 0;
};

// The lines a terminal of `height` lines shows: every row while they fit, else the
// first ones and a count of the rest by phase.
std::vector<std::string> displayLines(const std::vector<ProgressRow>& rows, int height);
