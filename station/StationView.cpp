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

std::string totalsText(const StationTotals& totals)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d flashed, %d failed, yield %.1f %%, %.1f units per hour", totals.counts.flashed,
                  totals.counts.failed, yieldOf(totals.counts) * 100, totals.unitsPerHour);
    return text;
}

std::string portStateText(const PortView& port)
{
    if (port.state == PortState::Waiting && port.held)
        return std::string(portStateWord(port.state)) + ": " + *port.held;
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
