// One adapter's run on its own thread: connect as the window does, upload its
// image, release the adapter. Its reports become the progress display
// and the result.
#pragma once

#include "link/Reporter.h"
#include "runs/Adapters.h"
#include "runs/FlashImage.h"
#include "runs/Latch.h"
#include "runs/LineSink.h"
#include "runs/Progress.h"
#include "runs/RunResult.h"
#include "upload/Session.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

// What every run of one command shares.
struct SharedByRuns {
    const std::atomic<bool>& stop;  // ends each run at its next step
    // Where given, counts the runs that have tried to open their adapter. Adapters opened
    // by their index in the listing move up when one before them is unplugged: no run
    // sends before every adapter is open.
    Latch* opening;
    LineSink* tenthLines;  // where given, a progress line at each tenth of each phase
};

class AdapterRun final : public Reporter {
public:
    // `image` outlives the run.
    AdapterRun(const Adapter& adapter, const FlashImage& image, const SharedByRuns& shared);

    // The whole run, on the calling thread; the adapter is released when it returns.
    RunResult run();

    // Where the run stands; from any thread.
    ProgressSnapshot progress() const;
    const Adapter& adapter() const { return chosen; }

    void statusColour(StatusColour colour) override;
    void statusText(std::string_view text) override;
    void gaugeMaximum(int32_t maximum) override;
    void gaugePosition(int32_t position) override;
    void messageBox(std::string_view text) override;
    void busy(bool hourglass) override;
    bool pump() override;
    bool stopRequested() override;

private:
    // A fault of the program's own (a library's exception, no memory) fails this run
    // alone, its status saying why; the other runs go on.
    RunOutcome guardedFlash() noexcept;
    RunOutcome flash();
    // Sending or verifying, from now.
    void enter(Phase next);

    const Adapter chosen;
    const FlashImage& image;
    const SharedByRuns& shared;
    const std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();

    // Read by the display thread.
    std::atomic<Phase> phase{Phase::Connecting};
    std::atomic<std::chrono::steady_clock::time_point> phaseBegan{began};
    Seconds duration{};  // of the whole run, once `phase` says it ended
    std::optional<std::string> failure;  // the last status text, once `phase` says it failed
    std::atomic<int32_t> gaugeAt{0};
    std::atomic<int32_t> gaugeMax{0};

    // The run's own thread only.
    bool openingPassed = false;  // counted in `opening`
    bool imageLoaded = false;  // the gauge got its maximum: the next reset starts the verify stage
    int tenthsShown = 0;
    std::optional<std::string> lastStatus;
    std::optional<std::string> lastOutcome;  // the last status text but the verify stage's progress
    std::optional<std::string> lastMessage;
    std::optional<std::string> inUse;
    std::optional<std::string> lockIgnored;

    Session session{*this, chosen.target()};
};
