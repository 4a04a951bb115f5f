#include "runs/AdapterRun.h"

#include "platform/lock/LineHolder.h"

#include <exception>

namespace {

Phase phaseOf(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Flashed: return Phase::Flashed;
    case RunOutcome::Failed: return Phase::Failed;
    case RunOutcome::Cancelled: return Phase::Cancelled;
    }
    return Phase::Failed;
}

}  // namespace

AdapterRun::AdapterRun(const Adapter& adapter, const FlashImage& image, const SharedByRuns& shared)
    : chosen(adapter), image(image), shared(shared)
{
}

RunResult AdapterRun::run()
{
    const auto started = std::chrono::system_clock::now();
    const RunOutcome outcome = guardedFlash();
    // Releases whatever is open, also after a write error left the link disconnected but open.
    session.CloseUsbOnExit();
    duration = std::chrono::steady_clock::now() - began;
    if (outcome == RunOutcome::Failed)
        failure = lastStatus;
    // A stopped run ends wherever it was: its record keeps how its last step ended.
    if (outcome == RunOutcome::Cancelled)
        lastStatus = lastOutcome;
    // Published last: the display reads the duration and the failure only once the phase says the run ended.
    phase.store(phaseOf(outcome));
    return {chosen, outcome, lastStatus, lastMessage, started, duration, newRunId(), inUse, lockIgnored};
}

RunOutcome AdapterRun::guardedFlash() noexcept
{
    try {
        return flash();
    } catch (const std::exception& error) {
        lastStatus = std::string("internal error: ") + error.what();
    } catch (...) {
        lastStatus = "internal error";
    }
    // The other runs wait for this one's open before they send.
    if (shared.opening && !openingPassed)
        shared.opening->count_down();
    return RunOutcome::Failed;
}

RunOutcome AdapterRun::flash()
{
    if (!shared.stop) {
        // Asked before the open, which takes the stale lock over.
        if (chosen.node)
            lockIgnored = ignoredLockText(*chosen.node, chosen.serial);
        session.ConnectDisconnect();
        if (!session.Connected)
            lockIgnored.reset();
        // Asked at once, while the holder still holds the line.
        if (!session.Connected && chosen.node)
            if (const std::optional<LineHolder> holder = lineHolder(*chosen.node))
                inUse = inUseText(*chosen.node, chosen.serial, *holder);
    }
    if (shared.opening) {
        openingPassed = true;
        shared.opening->arrive_and_wait();
    }
    if (shared.stop)
        return RunOutcome::Cancelled;
    if (!session.Connected)
        return RunOutcome::Failed;
    enter(Phase::Sending);
    const ImageLoader sharedImage = [this] { return ImageLoad{ImageFileFault::None, image.bytes}; };
    switch (session.UploadSequence(sharedImage)) {
    case UploadOutcome::Flashed: return RunOutcome::Flashed;
    case UploadOutcome::Failed: return RunOutcome::Failed;
    case UploadOutcome::Stopped: return RunOutcome::Cancelled;
    }
    return RunOutcome::Failed;
}

ProgressSnapshot AdapterRun::progress() const
{
    const Phase now = phase.load();
    const bool ended = now == Phase::Flashed || now == Phase::Failed || now == Phase::Cancelled;
    const auto at = std::chrono::steady_clock::now();
    return {now,
            gaugeAt.load(std::memory_order_relaxed),
            gaugeMax.load(std::memory_order_relaxed),
            ended ? duration : at - began,
            ended ? failure : std::nullopt,
            ended ? Seconds{} : at - phaseBegan.load()};
}

void AdapterRun::enter(Phase next)
{
    // The time first: a reader that sees the new phase sees its start.
    phaseBegan.store(std::chrono::steady_clock::now());
    phase.store(next);
}

// Failures show in red and successes in lime in the window; here the result says which.
void AdapterRun::statusColour(StatusColour) {}

void AdapterRun::statusText(std::string_view text)
{
    lastStatus = text;
    if (text != VerifyText)
        lastOutcome = text;
}

void AdapterRun::gaugeMaximum(int32_t maximum)
{
    // 0 leaves the previous maximum, as on the window's gauge.
    if (maximum != 0)
        gaugeMax.store(maximum, std::memory_order_relaxed);
    imageLoaded = true;
}

void AdapterRun::gaugePosition(int32_t position)
{
    gaugeAt.store(position, std::memory_order_relaxed);
    if (position == 0) {
        if (imageLoaded && phase.load() == Phase::Sending)
            enter(Phase::Verifying);
        tenthsShown = 0;
        return;
    }
    if (!shared.tenthLines)
        return;
    const int tenths = tenthsDone(position, gaugeMax.load(std::memory_order_relaxed));
    if (tenths > tenthsShown) {
        tenthsShown = tenths;
        shared.tenthLines->write(progressLine(chosen.serial, progress()));
    }
}

void AdapterRun::messageBox(std::string_view text)
{
    lastMessage = text;
}

// No cursor to change on a command line.
void AdapterRun::busy(bool) {}

bool AdapterRun::pump()
{
    return !shared.stop.load(std::memory_order_relaxed);
}

bool AdapterRun::stopRequested()
{
    return shared.stop.load(std::memory_order_relaxed);
}
