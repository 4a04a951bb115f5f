// A window for the form's tests: records what the form shows, delivers an event
// at a chosen pump, and answers a close as a window does, by asking the form.
#pragma once

#include "form/FormRenderer.h"
#include "form/Mainunit1.h"
#include "tests/support/RecordingReporter.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class RecordingRenderer : public Recording<FormRenderer> {
public:
    void busy(bool hourglass) override
    {
        Recording::busy(hourglass);
        if (hourglass && atHourglass)
            atHourglass();
    }
    bool pump() override
    {
        const bool goOn = Recording::pump();
        if (pumps == eventAtPump)
            event();
        return goOn;
    }
    void connectCaption(std::string_view shown) override { caption = shown; }
    void closeWindow() override { windowClosed = closeRequest() || windowClosed; }
    void exceptionBox(std::string_view message) override { exceptionBoxes.emplace_back(message); }

    std::string caption{ConnectCaption};  // as the window's layout starts it
    std::function<bool()> closeRequest;   // the form's answer, as the window asks it
    bool windowClosed = false;
    std::vector<std::string> exceptionBoxes;
    int eventAtPump = 0;                  // this pump (counted from 1) delivers `event`
    std::function<void()> event;
    std::function<void()> atHourglass;    // runs when the hourglass is asked for
};
