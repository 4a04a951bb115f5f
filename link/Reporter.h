// How a session shows what it does. Each front end implements it: the window
// with its status field, gauge, message boxes and cursor; the command line
// with its progress display and results.
#pragma once

#include <cstdint>
#include <string_view>

enum class StatusColour { Red, Lime };

class Reporter {
public:
    // The status field: colour and text are reported separately, each time a
    // step gives them (the same again on every byte), in the step's order.
    virtual void statusColour(StatusColour colour) = 0;
    virtual void statusText(std::string_view text) = 0;
    // The progress gauge counts bytes: its maximum (0 leaves the previous one)
    // and its position.
    virtual void gaugeMaximum(int32_t maximum) = 0;
    virtual void gaugePosition(int32_t position) = 0;
    // A failure the operator acknowledges; returns once acknowledged.
    virtual void messageBox(std::string_view text) = 0;
    // The hourglass while an upload runs, the default cursor after it.
    virtual void busy(bool hourglass) = 0;
    // After every data byte written, every acknowledged page and every verified
    // byte, and once at the start: the window lets its events run here. False
    // stops the run before it sends another frame.
    virtual bool pump() = 0;
    // Asked before the frames that no pump precedes; true stops the run.
    virtual bool stopRequested() = 0;

protected:
    ~Reporter() = default;
};
