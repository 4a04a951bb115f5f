// Devices on USB ports that come and go on the plug clock: the location listing,
// opening by location and by serial number, and modules swapped on one port.
#include "tests/sim/Line.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace simtest;

// "SERIAL@LOCATION" for each listed device, in listing order: what a station sees.
std::string listing()
{
    uint32_t count = 0;
    FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    std::string text;
    for (uintptr_t i = 0; i < count; ++i) {
        char serial[FT_DESCRIPTION_SIZE] = {};
        uint32_t location = 0;
        FT_ListDevices(reinterpret_cast<void*>(i), serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
        // Count and entries come from separate calls, so a device may leave in between; when its
        // location cannot be had, the entry shows 0.
        const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(i), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
        char entry[FT_DESCRIPTION_SIZE + 16];
        std::snprintf(entry, sizeof entry, "%s%s@%x", text.empty() ? "" : " ", serial, status == FtOk ? location : 0);
        text += entry;
    }
    return text;
}

class Plugging : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

// A module swapped on port 1-2 at 5 s, another port busy from 2 s to 8 s.
struct Moment {
    int64_t atMs;
    const char* listed;
};

TEST_F(Plugging, ListsTheDevicesPluggedInAtEachMomentWithTheirLocations)
{
    // Listing order is the order given here and not the order of the ports: from 5 s on, B on
    // 1-3.4 comes before A2 on 1-2.
    sim::setDevices({pluggedModule("A1", "1-2", 0, 5000), pluggedModule("B", "1-3.4", 2000, 8000),
                     pluggedModule("A2", "1-2", 5000)});
    // A device is listed from its plug time up to, but not at, its unplug time: B appears at 2000
    // and not at 1999, and at 5000 A2 has replaced A1. Times must rise, since the clock is
    // advanced by the difference to the last one.
    constexpr Moment kMoments[] = {
        {0, "A1@12"},
        {1999, "A1@12"},
        {2000, "A1@12 B@134"},
        {4999, "A1@12 B@134"},
        {5000, "B@134 A2@12"},
        {8000, "A2@12"},
        {60000, "A2@12"},
    };
    for (const Moment& moment : kMoments) {
        sim::advancePlugClock(moment.atMs - sim::plugClockMs());
        EXPECT_EQ(listing(), moment.listed) << "at " << moment.atMs << " ms";
    }
}

TEST_F(Plugging, DevicesWithoutAPortTakeOneFromTheirPlace)
{
    // A location id has one hexadecimal digit for the port, so a bus gets ports 1 to 15. Index 14
    // is port 1-15, id 0x1f; index 15 starts bus 2 with port 2-1, id 0x21.
    std::vector<sim::Device> devices(17);
    sim::setDevices(devices);
    const std::string listed = listing();
    EXPECT_NE(listed.find("SIM0001@11 SIM0002@12"), std::string::npos) << listed;
    EXPECT_NE(listed.find("SIM0015@1f SIM0016@21 SIM0017@22"), std::string::npos) << listed;
    EXPECT_EQ(sim::defaultPort(0), "1-1");
    EXPECT_EQ(sim::defaultPort(15), "2-1");
}

TEST_F(Plugging, RefusesTheLocationOfADeviceOnAPortWithoutAnId)
{
    // Port number 16 does not fit in one hexadecimal digit, so this device is attached but has no
    // location id.
    sim::setDevices({pluggedModule("A", "1-16")});
    uint32_t location = 7;
    EXPECT_EQ(FT_ListDevices(nullptr, &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION), FtNotSupported);
    EXPECT_EQ(location, 7u);
    FT_HANDLE handle = nullptr;
    // Location 0 is an invalid argument, unlike an id at which no device is plugged in, which
    // gives FtDeviceNotFound.
    EXPECT_EQ(FT_OpenEx(reinterpret_cast<void*>(uintptr_t{0}), FT_OPEN_BY_LOCATION, &handle), FtInvalidArgument);
}

// Each row: what is asked for, and the serial number of the device that opens (or none).
struct OpenCase {
    const char* given;
    uint32_t flags;
    uintptr_t location;   // by location
    const char* serial;   // by serial number
    FT_STATUS status;
    const char* opened;   // the serial number of the device opened; "" none
};

void PrintTo(const OpenCase& row, std::ostream* os) { *os << row.given; }

// The rows are tried at 6 s: A1 has left port 1-2 at 5 s and A2 has taken it, B has been in since
// 2 s, and C comes at 9 s.
const OpenCase kOpens[] = {
    {"by location, first in the listing", FT_OPEN_BY_LOCATION, 0x12, nullptr, FtOk, "A2"},
    {"by location, behind a hub", FT_OPEN_BY_LOCATION, 0x134, nullptr, FtOk, "B"},
    {"by serial number", FT_OPEN_BY_SERIAL_NUMBER, 0, "B", FtOk, "B"},
    {"by the serial number of the module swapped out", FT_OPEN_BY_SERIAL_NUMBER, 0, "A1", FtDeviceNotFound, ""},
    {"by the serial number of one not plugged in yet", FT_OPEN_BY_SERIAL_NUMBER, 0, "C", FtDeviceNotFound, ""},
    {"by an empty port", FT_OPEN_BY_LOCATION, 0x15, nullptr, FtDeviceNotFound, ""},
    {"by a serial number that is a prefix", FT_OPEN_BY_SERIAL_NUMBER, 0, "A", FtDeviceNotFound, ""},
    {"by description", FT_OPEN_BY_DESCRIPTION, 0, "Zelkoran PortLink", FtNotSupported, ""},
};

class OpeningBy : public Plugging, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpeningBy, OpensTheDeviceAskedForWhereverItIsListed)
{
    const OpenCase& row = GetParam();
    sim::setDevices({pluggedModule("A1", "1-2", 0, 5000), pluggedModule("B", "1-3.4", 2000),
                     pluggedModule("A2", "1-2", 5000), pluggedModule("C", "1-5", 9000)});
    sim::advancePlugClock(6000);
    // `serial` decides how a row is used: null passes `location` as a number, otherwise the text
    // is passed. In the description row it holds a description.
    void* arg = row.serial ? const_cast<char*>(row.serial) : reinterpret_cast<void*>(row.location);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(arg, row.flags, &handle), row.status);
    if (row.status != FtOk) {
        EXPECT_EQ(handle, nullptr);
        return;
    }
    // The device opened is the one whose line its handle talks on.
    uint32_t written = 0;
    char frame[] = "MyBoot";
    ASSERT_EQ(FT_Write(handle, frame, 6, &written), FtOk);
    // In the order of `setDevices`, because `writtenFrames` counts by that and not by the listing:
    // A1 is still number 0 after it has left.
    const char* serials[] = {"A1", "B", "A2", "C"};
    for (std::size_t number = 0; number < std::size(serials); ++number)
        EXPECT_EQ(sim::writtenFrames(number).size(), std::string(serials[number]) == row.opened ? 1u : 0u)
            << serials[number];
    EXPECT_EQ(FT_OpenEx(arg, row.flags, &handle), FtDeviceNotOpened) << "a second open of the same device";
    FT_Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpeningBy, ::testing::ValuesIn(kOpens), RowName{});

TEST_F(Plugging, AnOpenHandleFailsAtOnceWhenItsDeviceIsUnpluggedOnTheClock)
{
    sim::setDevices({pluggedModule("A", "1-1", 0, 3000)});
    OpenLine line;
    EXPECT_EQ(line.write("MyBoot"), 6u);
    EXPECT_EQ(line.read(8), "T728K1");
    sim::advancePlugClock(3000);
    uint32_t count = 99;
    char buffer[8];
    EXPECT_EQ(FT_Write(line.handle, buffer, 1, &count), FtIoError);
    EXPECT_EQ(FT_Read(line.handle, buffer, 1, &count), FtIoError);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(listing(), "");
    EXPECT_EQ(FT_Close(line.handle), FtIoError);
    EXPECT_EQ(sim::openHandleCount(), 0u);
    // The destructor closes whatever `handle` holds, so it must not find the closed one again.
    line.handle = nullptr;
}

TEST_F(Plugging, ASwappedModuleIsAFreshOneWithItsOwnBootLoader)
{
    sim::Device faulty = pluggedModule("A1", "1-2", 0, 1000);
    faulty.faults = *sim::faultsFromNames("wrong-identity");
    sim::setDevices({faulty, pluggedModule("A2", "1-2", 1000)});
    {
        OpenLine line;
        line.write("MyBoot");
        EXPECT_EQ(line.read(8), "t728k1");
    }
    sim::advancePlugClock(1000);
    OpenLine line;
    line.write("MyBoot");
    EXPECT_EQ(line.read(8), "T728K1");
    // A2 was opened as index 0 but keeps number 1, its place in `setDevices`.
    EXPECT_EQ(sim::writtenFrames(1), std::vector<std::string>{"MyBoot"});
}

TEST_F(Plugging, PlugAndUnplugActNow)
{
    sim::setDevices({pluggedModule("A", "1-1")});
    // `plug` returns the device's number, which `unplug` takes. Here it equals the listing index
    // that `OpenLine` uses; once a device before it has left, the two differ.
    const std::size_t b = sim::plug(pluggedModule("B", "1-2"));
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(listing(), "A@11 B@12");
    OpenLine line(kToolBaud, 1);
    sim::unplug(b);
    EXPECT_EQ(listing(), "A@11");
    EXPECT_EQ(line.write("MyBoot"), 0u);
}

// A station polls the listing while sessions talk on other ports and a script plugs and
// unplugs modules: no call waits for another port's line, and nothing races.
TEST_F(Plugging, ListingWhileLinesTalkAndModulesComeAndGo)
{
    constexpr int kPorts = 8;
    std::vector<sim::Device> devices;
    devices.reserve(kPorts);
    for (int p = 0; p < kPorts; ++p)
        devices.push_back(pluggedModule(("P" + std::to_string(p)).c_str(), sim::defaultPort(p).c_str()));
    sim::setDevices(devices);
    std::atomic<bool> done = false;
    std::thread poller([&] {
        while (!done)
            (void)listing();
    });
    std::vector<std::thread> talkers;
    talkers.reserve(kPorts / 2);
    // The talkers use the first four devices, which stay plugged in, so their listing indexes do
    // not shift while the later ones come and go.
    for (int p = 0; p < kPorts / 2; ++p)
        talkers.emplace_back([p] {
            OpenLine line(kToolBaud, p);
            for (int i = 0; i < 20; ++i) {
                line.write("MyBoot");
                line.read(8);
            }
        });
    // Swaps one port at a time: the old module goes now, the new one is due 10 ms later on the
    // same port, and the clock is then moved to that moment. Device numbers do not shift, so p
    // still names the original module.
    for (int p = kPorts / 2; p < kPorts; ++p) {
        sim::unplug(static_cast<std::size_t>(p));
        sim::plug(pluggedModule("Q" + std::to_string(p), sim::defaultPort(p), sim::plugClockMs() + 10));
        sim::advancePlugClock(10);
    }
    for (std::thread& talker : talkers)
        talker.join();
    done = true;
    poller.join();
    EXPECT_EQ(listing(), "P0@11 P1@12 P2@13 P3@14 Q4@15 Q5@16 Q6@17 Q7@18");
}

// Modules leave one by one while another thread lists every description at once: the
// listing holds those attached at one moment, never a gap where one left meanwhile.
TEST_F(Plugging, ListingAllDescriptionsWhileModulesLeave)
{
    constexpr int kDevices = 32;
    constexpr int kRounds = 50;
    std::vector<std::array<char, FT_DESCRIPTION_SIZE>> text(kDevices);
    std::vector<char*> slots;
    slots.reserve(text.size() + 1);
    for (auto& slot : text)
        slots.push_back(slot.data());
    slots.push_back(nullptr);
    for (int round = 0; round < kRounds; ++round) {
        // The plug clock runs on from round to round, so unplug times are counted from here:
        // device d leaves at start + d + 1, one for each step of 1 ms below.
        const int64_t start = sim::plugClockMs();
        std::vector<sim::Device> devices;
        devices.reserve(kDevices);
        for (int d = 0; d < kDevices; ++d)
            devices.push_back(pluggedModule("L" + std::to_string(d), sim::defaultPort(d), 0, start + d + 1));
        sim::setDevices(devices);
        std::mutex mutex;
        std::condition_variable listed;
        bool done = false;
        int listings = 0;
        std::thread lister([&] {
            // The lock is held while `done` is read and `listings` changed, and let go during the
            // listing itself, so that modules can leave in the middle of one.
            for (std::unique_lock lock(mutex); !done;) {
                lock.unlock();
                uint32_t count = 0;
                EXPECT_EQ(FT_ListDevices(slots.data(), &count, FT_LIST_BY_DESCRIPTION_ALL), FtOk);
                EXPECT_LE(count, uint32_t{kDevices});
                lock.lock();
                ++listings;
                listed.notify_all();
            }
        });
        // Each module leaves while a listing is under way: woken by the lister, however
        // long a loaded machine keeps it from running, not by spinning for it.
        for (int d = 0; d < kDevices; ++d) {
            {
                std::unique_lock lock(mutex);
                // Taken under the lock: a count that differs from it means a listing finished
                // after this point. The wait returns with the lock held, and the scope gives it up
                // before the clock moves.
                const int seen = listings;
                EXPECT_TRUE(listed.wait_for(lock, std::chrono::minutes(2), [&] { return listings != seen; }))
                    << "the lister never listed again";
            }
            sim::advancePlugClock(1);
        }
        {
            // The scope ends the lock before the join; the lister needs it once more to see
            // `done`, and holding it would stop both threads.
            const std::lock_guard lock(mutex);
            done = true;
        }
        lister.join();
    }
}

}  // namespace
