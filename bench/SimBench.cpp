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
#include "bench/LineTime.h"
#include "link/UsbDriver.h"
#include "platform/sim/SimAdapter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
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

constexpr uint32_t TimeoutMs = 2000;
constexpr uint32_t FlushChunk = 16;
constexpr int Repeats = 5;
constexpr double LibraryShareGoal = 0.0001;  // half of the 0.02 % the core and this library may cost together
constexpr char Digits[] = "0123456789abcdef";

// The tool's side of one upload on device `index`; false when the boot loader did not
// answer as a working one does.
class Upload {
public:
    explicit Upload(int index) : index(index) {}

    bool run(const std::vector<uint8_t>& image)
    {
        if (FT_Open(index, &handle) != FtOk)
            return false;
        FT_ResetDevice(handle);
        FT_SetTimeouts(handle, TimeoutMs, TimeoutMs);
        FT_SetBaudRate(handle, static_cast<uint32_t>(LineBaud));
        FT_SetDataCharacteristics(handle, 8, 0, 0);
        FT_SetFlowControl(handle, 0, 0, 0);

        bool answered = send("MyBoot") && receive(6) == "T728K1";
        const auto pages = static_cast<uint32_t>(image.size() / PageSize);
        const uint8_t count[] = {static_cast<uint8_t>(pages >> 8), static_cast<uint8_t>(pages)};
        answered = answered && sendBytes({count, 2}, true) && receive(1) == "O";
        for (uint32_t page = 0; answered && page < pages; ++page) {
            uint8_t sum = 0;
            for (uint32_t i = page * PageSize; answered && i < (page + 1) * PageSize; ++i) {
                answered = sendBytes({&image[i], 1}, false);
                sum = static_cast<uint8_t>(sum + image[i]);
            }
            const uint8_t checksum = static_cast<uint8_t>(-sum);
            answered = answered && sendBytes({&checksum, 1}, false) && receive(1) == "O";
        }
        answered = answered && receive(FlushChunk).empty() && send("R");
        for (uint32_t page = 0; answered && page < pages; ++page)
            answered = isHexOf(receive(2 * PageSize), {&image[page * PageSize], PageSize});
        FT_Close(handle);
        return answered;
    }

private:
    static bool isHexOf(std::string_view text, std::span<const uint8_t> bytes)
    {
        if (text.size() != 2 * bytes.size())
            return false;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (text[2 * i] != Digits[bytes[i] >> 4] || text[2 * i + 1] != Digits[bytes[i] & 0x0F])
                return false;
        return true;
    }

    bool send(std::string_view frame)
    {
        uint32_t written = 0;
        const auto size = static_cast<uint32_t>(frame.size());
        return FT_Write(handle, const_cast<char*>(frame.data()), size, &written) == FtOk && written == size;
    }

    // Digit pairs of `bytes`, with their checksum when asked, in one frame.
    bool sendBytes(std::span<const uint8_t> bytes, bool withChecksum)
    {
        char frame[8];
        std::size_t length = 0;
        uint8_t sum = 0;
        for (uint8_t b : bytes) {
            frame[length++] = Digits[b >> 4];
            frame[length++] = Digits[b & 0x0F];
            sum = static_cast<uint8_t>(sum + b);
        }
        if (withChecksum) {
            const auto checksum = static_cast<uint8_t>(-sum);
            frame[length++] = Digits[checksum >> 4];
            frame[length++] = Digits[checksum & 0x0F];
        }
        return send({frame, length});
    }

    std::string_view receive(uint32_t wanted)
    {
        buffer.resize(wanted);
        uint32_t got = 0;
        if (FT_Read(handle, buffer.data(), wanted, &got) != FtOk)
            return "?";
        return {buffer.data(), got};
    }

    int index;
    FT_HANDLE handle = nullptr;
    std::string buffer;
};

std::vector<uint8_t> patternImage()
{
    std::vector<uint8_t> image(FullImagePages * PageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + i / 256 * 7);
    return image;
}

// Uploads the image on `devices` devices at once, one thread each; false when any failed.
bool uploadOnEvery(int devices, const std::vector<uint8_t>& image)
{
    std::vector<sim::Device> attached(static_cast<std::size_t>(devices));
    sim::setDevices(attached);
    std::vector<char> succeeded(attached.size());
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d)
        threads.emplace_back([&, d] { succeeded[static_cast<std::size_t>(d)] = Upload(d).run(image); });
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
