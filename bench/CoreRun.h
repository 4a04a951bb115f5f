// One adapter's run through the core alone, as a front end without a window drives
// it: a reporter that shows nothing, with a pump that only checks for a cancel.
#pragma once

#include "upload/Session.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <string_view>

// Reports nothing; the pump only asks whether the run was cancelled.
class CancelOnlyReporter : public Reporter {
public:
    void statusColour(StatusColour) override {}
    void statusText(std::string_view text) override { lastText = text; }
    void gaugeMaximum(int32_t) override {}
    void gaugePosition(int32_t) override {}
    void messageBox(std::string_view text) override { std::fprintf(stderr, "message box: \"%.*s\"\n", int(text.size()), text.data()); }
    void busy(bool) override {}
    bool pump() override { return !cancelled.load(std::memory_order_relaxed); }
    bool stopRequested() override { return cancelled.load(std::memory_order_relaxed); }

    std::string_view lastText;
    std::atomic<bool> cancelled{false};
};

// One adapter's run; true when it ended with "Memory Flashed".
inline bool flash(int deviceIndex, std::span<const uint8_t> image)
{
    CancelOnlyReporter reporter;
    Session session(reporter, AdapterTarget::atIndex(deviceIndex));
    session.ConnectDisconnect();
    const UploadOutcome outcome = session.UploadSequence([image] { return ImageLoad{ImageFileFault::None, image}; });
    session.CloseUsbOnExit();
    return outcome == UploadOutcome::Flashed;
}
