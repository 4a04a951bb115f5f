// Standard input read a piece at a time, never holding the caller longer than asked:
// a terminal's keys unechoed and unbuffered, so that a scanner's typing does not land in
// the live display, or a pipe's or a file's bytes. StandardInputPosix.cpp,
// StandardInputWindows.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class StandardInput {
public:
    // A terminal (a console) is put into non-echo, non-canonical mode; Ctrl+C still interrupts.
    StandardInput();
    // The terminal as it was.
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // What came within `wait`, as bytes (a console's keys in UTF-8); "" when nothing came
    // or the input has ended.
    std::string read(std::chrono::milliseconds wait);
    // True once the input has ended (a pipe closed, a file read to its end).
    bool ended() const { return atEnd; }

private:
    struct System;
    std::unique_ptr<System> system;
    bool atEnd = false;
};
