// The station under load, for ThreadSanitizer: 16 ports with modules plugged,
// swapped and pulled mid-run on the plug clock, while another thread reads the
// ports as a window would.
#include "station/Station.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/ScratchFolder.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int Ports = 16;
constexpr int ModulesPerPort = 4;
constexpr int64_t CycleMs = 1000;  // a module plugged at the start of each cycle ...
constexpr int64_t StayMs = 600;    // ... and pulled this long after, whether its run ended or not

TEST(StationThreads, SixteenPortsPluggingAndUnpluggingWhileTheViewIsRead)
{
    sim::reset();
    sim::setRecording(false);
    std::vector<sim::Device> devices;
    for (int port = 0; port < Ports; ++port)
        for (int module = 0; module < ModulesPerPort; ++module) {
            sim::Device device;
            device.serialNumber = "PL" + std::to_string(port * 100 + module);
            device.port = sim::defaultPort(static_cast<std::size_t>(port));
            // Every other port's modules are pulled early, soon after the poll that saw them.
            device.plugAtMs = module * CycleMs + port;
            device.unplugAtMs = device.plugAtMs + (port % 2 ? StayMs : 2 * PollInterval.count());
            devices.push_back(device);
        }
    sim::setDevices(devices);
    const ScratchFolder scratch;
    const std::string image = (scratch.path() / "T728K_01.ccy").string();
    const Image bytes = patternImage(4 * PageSize);
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    auto opened = Station::open({.imagePath = image, .logPath = (scratch.path() / "runs.log").string()});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened));
    Station& station = *std::get<std::unique_ptr<Station>>(opened);

    std::atomic<bool> done{false};
    std::jthread window([&] {
        while (!done) {
            for (const PortView& port : station.view().ports)
                (void)portStateText(port);
            (void)station.takeResults();
            std::this_thread::yield();
        }
    });
    for (int64_t at = 0; at < ModulesPerPort * CycleMs; at += PollInterval.count()) {
        station.poll();
        sim::advancePlugClock(PollInterval.count());
    }
    station.stopAll();
    while (!station.stopped())
        station.poll();
    done = true;
    window.join();

    const StationView view = station.view();
    EXPECT_EQ(view.ports.size(), static_cast<std::size_t>(Ports));
    EXPECT_EQ(sim::openHandleCount(), 0u) << "every adapter released";
}

}  // namespace
