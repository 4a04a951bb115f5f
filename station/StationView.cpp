#include "station/StationView.h"

#include <cstdio>

const char* portStateWord(PortState state)
{
    switch (state) {
    case PortState::Empty: return "empty";
    case PortState::Waiting: return "waiting";
    case PortState::Running: return "running";
    case PortState::Ended: return "ended";
    }
    return "";
}

double yieldOf(const PortCounts& counts)
{
    const int ended = counts.flashed + counts.failed;
    return ended > 0 ? static_cast<double>(counts.flashed) / ended : 0;
}

std::optional<double> unitsPerHour(const PortCounts& counts, std::chrono::steady_clock::duration running)
{
    constexpr int RateAfterRuns = 5;
    constexpr std::chrono::minutes RateAfter{5};
    // The rate is withheld only while both limits are unmet: five results after two minutes give
    // one, and so does a single result after five.
    if (counts.flashed + counts.failed < RateAfterRuns && running < RateAfter)
        return std::nullopt;
    // Converts to fractional hours: 5 flashed in 3 minutes is 5 / 0.05, or 100 an hour.
    const std::chrono::duration<double, std::ratio<3600>> hours = running;
    return hours.count() > 0 ? counts.flashed / hours.count() : 0;
}

std::string totalsText(const StationTotals& totals)
{
    const PortCounts& counts = totals.counts;
    std::string text = std::to_string(counts.flashed) + " flashed, " + std::to_string(counts.failed) + " failed";
    if (counts.cancelled > 0)
        text += ", " + std::to_string(counts.cancelled) + " cancelled";
    char figure[64];
    if (counts.flashed + counts.failed > 0) {
        std::snprintf(figure, sizeof figure, ", yield %.1f %%", yieldOf(counts) * 100);
        text += figure;
    }
    if (totals.unitsPerHour) {
        std::snprintf(figure, sizeof figure, ", %.1f units per hour", *totals.unitsPerHour);
        text += figure;
    }
    return text;
}

namespace {

// Why a port waits for a scan or for its module's history; nothing where it does not.
std::optional<std::string> scanWaitText(const PortView& port)
{
    switch (port.scanWait) {
    case ScanWait::None: return std::nullopt;
    case ScanWait::Scan: return port.picked ? "the next scan is this module's" : "scan the module's label";
    case ScanWait::History: return "checking the module's history";
    case ScanWait::Rescan: return port.earlier + ": scan the label again to flash it again";
    }
    return std::nullopt;
}

}  // namespace

std::string portStateText(const PortView& port)
{
    if (port.state == PortState::Waiting && port.held)
        return std::string(portStateWord(port.state)) + ": " + *port.held;
    if (const auto why = port.state == PortState::Waiting ? scanWaitText(port) : std::nullopt)
        return std::string(portStateWord(port.state)) + ": " + *why;
    if (port.state == PortState::Empty || port.state == PortState::Waiting)
        return portStateWord(port.state);
    const Phase phase = port.progress.phase;
    if (phase == Phase::Sending || phase == Phase::Verifying) {
        const int32_t percent = port.progress.maximum > 0
                                    ? static_cast<int32_t>(int64_t{port.progress.position} * 100 / port.progress.maximum)
                                    : 0;
        return std::string(phaseWord(phase)) + " " + std::to_string(percent) + " %";
    }
    std::string text = port.unplugged ? "unplugged" : phaseWord(phase);
    if ((phase == Phase::Failed || port.unplugged) && port.status)
        text += ": " + *port.status;
    return text;
}
