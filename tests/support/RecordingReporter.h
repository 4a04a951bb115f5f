// A front end for tests: records what a session reports (the status field's
// changes, message boxes and what the field showed under them, the gauge, the
// cursor) and counts the pumps. A stop can be set at any time or at a given pump.
// Recording<Shown> records the Reporter part of a larger interface Shown.
#pragma once

#include "link/Reporter.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

inline void PrintTo(StatusColour colour, std::ostream* out)
{
    *out << (colour == StatusColour::Lime ? "lime" : "red");
}

// What the status field shows: no colour until one is reported.
struct RecordedStatus {
    std::string text;
    std::optional<StatusColour> colour;
    bool operator==(const RecordedStatus&) const = default;
};

template <class Shown>
class Recording : public Shown {
public:
    using Status = RecordedStatus;

    void statusColour(StatusColour colour) override
    {
        if (status.colour != colour) {
            status.colour = colour;
            statusChanges.push_back(status);
        }
    }
    void statusText(std::string_view text) override
    {
        if (status.text != text) {
            status.text = text;
            statusChanges.push_back(status);
        }
    }
    void gaugeMaximum(int32_t maximum) override
    {
        if (maximum != 0)
            gaugeMax = maximum;
    }
    void gaugePosition(int32_t position) override { gaugePos = position; }
    void messageBox(std::string_view text) override
    {
        messageBoxes.emplace_back(text);
        textsUnderBoxes.push_back(status.text);
    }
    void busy(bool hourglass) override { cursor.push_back(hourglass); }
    bool pump() override
    {
        if (++pumps == stopAtPump)
            stop = true;
        return !stop;
    }
    bool stopRequested() override { return stop; }

    Status status;
    std::vector<Status> statusChanges;        // after each change, in order
    std::vector<std::string> messageBoxes;
    std::vector<std::string> textsUnderBoxes;  // the status text while each box was up
    int32_t gaugeMax = 0;                      // 0 until a maximum is reported
    int32_t gaugePos = 0;
    std::vector<bool> cursor;                  // every change asked for: true the hourglass
    int pumps = 0;
    int stopAtPump = 0;                        // this pump (counted from 1) stops the run; 0 none
    bool stop = false;
};

using RecordingReporter = Recording<Reporter>;

inline void PrintTo(const RecordedStatus& status, std::ostream* out)
{
    *out << '"' << status.text << "\" in ";
    if (status.colour)
        PrintTo(*status.colour, out);
    else
        *out << "no colour";
}
