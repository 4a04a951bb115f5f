// The simulated driver library's own cost: the ten driver functions called directly,
// as the tool calls them, through a complete upload and verification of a full
// 781-page image with the emulated boot loader, on the virtual clock.
//
//   sim_bench                   one device, recording off: CPU and heap allocations
//                               per upload, the CPU against the line time (goal:
//                               at most half of the 0.02 % the tool may cost)
//   sim_bench --record          the same with the call record on, as tests run it
//   sim_bench --devices N       N devices, each uploaded on a thread of its own at
//                               once: the CPU of all of them and the peak memory
#include "bench/DriverUpload.h"
#include "bench/LineTime.h"
#include "platform/sim/SimAdapter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

// Every heap allocation of the process, the library's included.
static std::atomic<long> allocations{0};

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr int Repeats = 5;
constexpr double LibraryShareGoal = 0.0001;  // half of the 0.02 % the core and this library may cost together

// Uploads the image on `devices` devices at once, one thread each; false when any failed.
bool uploadOnEvery(int devices, const std::vector<uint8_t>& image)
{
    std::vector<sim::Device> attached(static_cast<std::size_t>(devices));
    sim::setDevices(attached);
    std::vector<char> succeeded(attached.size());
    std::vector<std::thread> threads;
    threads.reserve(attached.size());
    for (int d = 0; d < devices; ++d)
        threads.emplace_back(
            [&, d] { succeeded[static_cast<std::size_t>(d)] = static_cast<char>(DriverUpload(d).run(image)); });
    for (std::thread& thread : threads)
        thread.join();
    return std::find(succeeded.begin(), succeeded.end(), 0) == succeeded.end();
}

}  // namespace

int main(int argc, char** argv)
{
    bool recording = false;
    int devices = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0) {
            recording = true;
        } else if (std::strcmp(argv[i], "--devices") == 0 && i + 1 < argc) {
            devices = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: sim_bench [--record] [--devices N]\n");
            return 2;
        }
    }
    const std::vector<uint8_t> image = patternImage();

    double best = 0;
    double lineTime = 0;
    long allocationsPerRun = 0;
    for (int repeat = 0; repeat < Repeats; ++repeat) {
        sim::reset();
        sim::setRecording(recording);
        const long allocationsBefore = allocations.load();
        const double before = cpuSeconds();
        if (!uploadOnEvery(devices, image)) {
            std::fprintf(stderr, "sim_bench: an upload did not end as with a working boot loader\n");
            return 1;
        }
        const double cpu = cpuSeconds() - before;
        allocationsPerRun = allocations.load() - allocationsBefore;
        best = repeat == 0 ? cpu : std::min(best, cpu);
        lineTime = static_cast<double>(sim::nowMs(0)) / 1000;
    }

    const double perUpload = best / devices;
    std::printf("devices          %d, each on a thread of its own\n", devices);
    std::printf("recording        %s\n", recording ? "on" : "off");
    std::printf("pages            %d\n", FullImagePages);
    std::printf("line time s      %.3f  (19200 baud, on each device's virtual clock)\n", lineTime);
    std::printf("cpu ms/upload    %.2f  (best of %d)\n", 1000 * perUpload, Repeats);
    std::printf("library/line     %.5f%%  (goal <= %.2f%%)\n", 100 * perUpload / lineTime, 100 * LibraryShareGoal);
    std::printf("allocations      %.1f per upload  (the threads and the devices included)\n",
                static_cast<double>(allocationsPerRun) / devices);
    std::printf("peak RSS KiB     %ld\n", peakResidentKiB());
    return 0;
}
