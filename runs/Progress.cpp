/*
 * Turns a snapshot of a run into the words and figures of its progress line. share does the gauge
 * arithmetic for tenths and percent alike, timeLeft estimates from the current stage's own rate,
 * and progressLine joins these with clockText. Nothing is kept between calls, so the estimate
 * follows from the snapshot alone.
 */
#include "runs/Progress.h"

#include "upload/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Tenths = 10;
constexpr int Percent = 100;
constexpr int SecondsPerMinute = 60;

// Rounded down like the window's gauge.
int64_t share(int32_t position, int32_t maximum, int parts)
{
    // Widened before multiplying, as position * 100 could overflow 32 bits. 10752 of 25600 in
    // percent gives 42; a maximum of 0 gives 0 instead of a division by zero.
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

std::optional<Seconds> timeLeft(const ProgressSnapshot& progress)
{
    const bool sending = progress.phase == Phase::Sending;
    // Position and time must both be above zero, since the rate divides by one and the result by
    // the other.
    if ((!sending && progress.phase != Phase::Verifying) || progress.position <= 0 || progress.inPhase.count() <= 0)
        return std::nullopt;
    // The gauge's maximum is the run's own image; its whole pages cross the line twice,
    // sent and then read back, and the verify stage still to come is reckoned at the
    // sending's rate. The flush between the stages and the connecting count in neither.
    const auto page = static_cast<int64_t>(PageSize);
    const int64_t pageBytes = progress.maximum / page * page;
    // With 25600 whole-page bytes and 6400 sent in 2 s, 51200 - 6400 = 44800 bytes are left at
    // 3200 a second: 14 s. At the same point of verifying, 19200 are left: 6 s. The floor of 0
    // covers a position beyond the whole pages.
    const int64_t bytesLeft = std::max<int64_t>((sending ? 2 * pageBytes : pageBytes) - progress.position, 0);
    const double bytesPerSecond = static_cast<double>(progress.position) / progress.inPhase.count();
    return Seconds(static_cast<double>(bytesLeft) / bytesPerSecond);
}

std::string clockText(Seconds time)
{
    // Rounded before it is split, so 59.6 s reads "1:00" and not "0:60". Minutes run on past an
    // hour: 3700 s is "61:40".
    const auto seconds = static_cast<long>(std::lround(time.count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / SecondsPerMinute, seconds % SecondsPerMinute);
    return text;
}

std::string progressLine(std::string_view serial, const ProgressSnapshot& progress)
{
    std::string line(serial);
    line += "  ";
    if (progress.phase == Phase::Connecting)
        return line + "connecting  " + clockText(progress.elapsed) + " elapsed";
    char fields[128];
    std::string word = phaseWord(progress.phase);
    if (progress.phase == Phase::Failed && progress.failure)
        word += ": " + *progress.failure;
    // The word is padded to ten characters so the figures line up; a failure's longer text pushes
    // them right.
    std::snprintf(fields, sizeof fields, "%-10s %3d%%  %d/%d bytes  %s elapsed", word.c_str(),
                  static_cast<int>(share(progress.position, progress.maximum, Percent)), progress.position,
                  progress.maximum, clockText(progress.elapsed).c_str());
    line += fields;
    // timeLeft gives nothing for a finished run, whose line then ends at the elapsed time.
    if (const auto left = timeLeft(progress))
        line += "  " + clockText(*left) + " left";
    return line;
}
