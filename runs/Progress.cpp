#include "runs/Progress.h"

#include "upload/ImageFile.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int Tenths = 10;
constexpr int Percent = 100;
constexpr int SecondsPerMinute = 60;

// Rounded down like the window's gauge.
int64_t share(int32_t position, int32_t maximum, int parts)
{
    return maximum > 0 ? int64_t{position} * parts / maximum : 0;
}

}  // namespace

const char* phaseWord(Phase phase)
{
    switch (phase) {
    case Phase::Connecting: return "connecting";
    case Phase::Sending: return "sending";
    case Phase::Verifying: return "verifying";
    case Phase::Flashed: return "flashed";
    case Phase::Failed: return "failed";
    case Phase::Cancelled: return "cancelled";
    }
    return "";
}

int tenthsDone(int32_t position, int32_t maximum)
{
    return static_cast<int>(share(position, maximum, Tenths));
}

std::optional<Seconds> timeLeft(const ProgressSnapshot& progress, int32_t pages)
{
    // Every whole page crosses the line twice: sent, then read back.
    const int64_t pageBytes = int64_t{pages} * static_cast<int64_t>(PageSize);
    int64_t done = 0;
    if (progress.phase == Phase::Sending)
        done = progress.position;
    else if (progress.phase == Phase::Verifying)
        done = pageBytes + progress.position;
    if (done <= 0 || progress.elapsed.count() <= 0)
        return std::nullopt;
    const double bytesPerSecond = static_cast<double>(done) / progress.elapsed.count();
    return Seconds(static_cast<double>(2 * pageBytes - done) / bytesPerSecond);
}

std::string clockText(Seconds time)
{
    const auto seconds = static_cast<long>(std::lround(time.count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / SecondsPerMinute, seconds % SecondsPerMinute);
    return text;
}

std::string progressLine(std::string_view serial, const ProgressSnapshot& progress, int32_t pages)
{
    std::string line(serial);
    line += "  ";
    if (progress.phase == Phase::Connecting)
        return line + "connecting  " + clockText(progress.elapsed) + " elapsed";
    char fields[128];
    std::snprintf(fields, sizeof fields, "%-10s %3d%%  %d/%d bytes  %s elapsed", phaseWord(progress.phase),
                  static_cast<int>(share(progress.position, progress.maximum, Percent)), progress.position,
                  progress.maximum, clockText(progress.elapsed).c_str());
    line += fields;
    if (const auto left = timeLeft(progress, pages))
        line += "  " + clockText(*left) + " left";
    return line;
}
