// The core alone, as a front end without a window drives it: sessions against
// the simulated adapter on its virtual clock, with a pump that only checks for
// a cancel and the simulated library recording nothing.
//
//   core_bench                one session, 781 pages: the core's own CPU against
//                             the line time, goal at most 0.02 %
//   core_bench --sessions N   N sessions at once, each on its own thread and
//                             device, 781 pages each: peak resident memory, goal
//                             at most 16 MB for 16 sessions
#include "bench/CoreRun.h"
#include "bench/LineTime.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/SimAdapter.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double OwnTimeGoal = 0.0002;
constexpr long MemoryGoalKiB = 16L * 1024;
constexpr int MemoryGoalSessions = 16;

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver("core_bench"))
        return 2;
    const int sessions = argc > 2 && std::strcmp(argv[1], "--sessions") == 0 ? std::atoi(argv[2]) : 1;
    if (sessions < 1) {
        std::fprintf(stderr, "usage: core_bench [--sessions N]\n");
        return 2;
    }
    // Loaded once, shared read only by every session.
    static uint8_t imageBuffer[FullImagePages * PageSize];
    for (std::size_t i = 0; i < sizeof imageBuffer; ++i)
        imageBuffer[i] = static_cast<uint8_t>(i * 31 + i / 256 * 7);
    const std::span<const uint8_t> image(imageBuffer);

    sim::reset();
    sim::setRecording(false);
    sim::setDevices(std::vector<sim::Device>(static_cast<std::size_t>(sessions)));

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::atomic<int> flashed{0};
    {
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(sessions));
        for (int i = 0; i < sessions; ++i)
            threads.emplace_back([&, i] { flashed += flash(i, image); });
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    if (flashed != sessions) {
        std::fprintf(stderr, "core_bench: %d of %d sessions flashed\n", flashed.load(), sessions);
        return 1;
    }

    const double line = lineSeconds(FullImagePages);
    std::printf("sessions        %d (each %d pages, virtual clock)\n", sessions, FullImagePages);
    std::printf("wall s          %.3f\n", wall);
    std::printf("cpu s           %.3f\n", cpu);
    std::printf("line time s     %.3f  per session (19200 baud, 10 bits a character, both directions, + 2 s flush)\n", line);
    std::printf("cpu/line        %.4f%% per session  (goal <= %.2f%%)\n", 100 * cpu / sessions / line, 100 * OwnTimeGoal);
    std::printf("peak RSS KiB    %ld  (goal <= %ld for %d sessions)\n", peakResidentKiB(), MemoryGoalKiB, MemoryGoalSessions);
    return 0;
}
