// The chip's latency timer against the line: the core's whole upload and verification
// on the simulated adapter, whose chip holds what the boot loader sends until its
// timer expires (16 ms as shipped), once with the driver's FT_SetLatencyTimer (the
// connection sets 2 ms) and once with the driver table lacking it.
//
//   latency_bench   16 pages paced in real time at 19200 baud, each way: the wall
//                   time against the line time, goal at most 1.01 with the timer
//                   set; then a full 781-page image each way on the virtual clock,
//                   the same model without the waiting
#include "bench/CoreRun.h"
#include "bench/DriverUpload.h"
#include "bench/LineTime.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/SimAdapter.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int RealTimePages = 16;
constexpr double RealTimeGoal = 1.01;

struct Way {
    const char* name;
    DriverTable table;
};

// Seconds one upload of `pages` takes on the clock given: wall time in real time, the
// line's own time on the virtual clock. Negative when it did not flash.
double uploadSeconds(const DriverTable& table, sim::Clock clock, std::span<const uint8_t> image)
{
    useDriver(table);
    sim::reset();
    sim::setRecording(false);
    sim::setClock(clock);
    const auto wallBefore = std::chrono::steady_clock::now();
    if (!flash(0, image))
        return -1;
    if (clock == sim::Clock::Virtual)
        return static_cast<double>(sim::nowMs(0)) / 1000;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
}

}  // namespace

int main()
{
    if (!installDriver("latency_bench"))
        return 2;
    const DriverTable& loaded = usbDriver();
    if (!loaded.FT_SetLatencyTimer) {
        std::fprintf(stderr, "latency_bench: the driver library has no FT_SetLatencyTimer\n");
        return 2;
    }
    DriverTable withoutTimer = loaded;
    withoutTimer.FT_SetLatencyTimer = nullptr;
    const Way ways[] = {{"timer set to 2 ms", loaded}, {"timer as shipped, 16 ms", withoutTimer}};
    const std::vector<uint8_t> image = patternImage();

    bool goalMet = true;
    const double realTimeLine = lineSeconds(RealTimePages);
    std::printf("%d pages, real time, line time %.3f s (19200 baud, 10 bits a character, both directions, + 2 s flush)\n",
                RealTimePages, realTimeLine);
    for (const Way& way : ways) {
        const double wall =
            uploadSeconds(way.table, sim::Clock::RealTime, std::span(image).first(RealTimePages * PageSize));
        if (wall < 0) {
            std::fprintf(stderr, "latency_bench: the upload did not flash (%s)\n", way.name);
            return 1;
        }
        const bool timed = &way == &ways[0];
        std::printf("  %-24s wall %.3f s  %.4f x the line%s\n", way.name, wall, wall / realTimeLine,
                    timed ? "  (goal <= 1.01)" : "");
        goalMet = goalMet && (!timed || wall / realTimeLine <= RealTimeGoal);
    }

    const double fullLine = lineSeconds(FullImagePages);
    std::printf("%d pages, virtual clock, line time %.3f s\n", FullImagePages, fullLine);
    for (const Way& way : ways) {
        const double onLine = uploadSeconds(way.table, sim::Clock::Virtual, image);
        if (onLine < 0) {
            std::fprintf(stderr, "latency_bench: the upload did not flash (%s)\n", way.name);
            return 1;
        }
        std::printf("  %-24s %.3f s  %.4f x the line, %.2f s above it\n", way.name, onLine, onLine / fullLine,
                    onLine - fullLine);
    }
    useDriver(loaded);
    return goalMet ? 0 : 1;
}
