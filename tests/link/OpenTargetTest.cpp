// Opening the adapter on a USB port or with a serial number, wherever the listing has
// it, even when adapters come and go between the listing and the open.
#include "link/Link.h"
#include "platform/sim/SimAdapter.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A plugAtMs of 0 has the device attached from the start; a later time keeps it away until the
// simulated plug clock gets there. With 1000, sim::advancePlugClock(1000) makes it appear.
sim::Device onPort(const char* serial, const char* port, int64_t plugAtMs = 0)
{
    sim::Device device;
    device.serialNumber = serial;
    device.port = port;
    device.plugAtMs = plugAtMs;
    return device;
}

// Runs `between` when connecting shows the description: after the listing, before the open.
class ReporterWithAHook : public RecordingReporter {
public:
    // The base class records the text first, so the hook runs with the new status already stored.
    void statusText(std::string_view text) override
    {
        RecordingReporter::statusText(text);
        // std::exchange empties `between` before the function runs, so it runs once per test even
        // if more status texts follow or the function itself leads to one.
        if (between)
            std::exchange(between, nullptr)();
    }

    std::function<void()> between;
};

// One row: which adapter is asked for, what happens to the devices midway, and which device must
// end up open.
struct Target {
    const char* given;
    AdapterTarget target;
    std::function<void()> between;  // may be empty
    // Counts in the order of the setDevices call in SetUp, which need not be the order of the
    // listing: "C" is 0 here wherever the listing puts it.
    int opened;                     // the number of the device that opens; -1 none
    const char* text;               // the status field after connecting
};

void PrintTo(const Target& row, std::ostream* os) { *os << row.given; }

// As the caller's own listing just before gave it.
AdapterTarget listedAs(AdapterTarget target, const char* description)
{
    // `target` is a copy, so the row gets its own target with the description filled in. With that
    // field set, a target by location is opened without a new listing, as
    // OpeningATargetListedBefore checks below.
    target.listedDescription = description;
    return target;
}

// Device 0 "C" on 1-4, plugged in at 1 s and listed first then; 1 "A" on 1-1, 2 "B" on
// 1-2.3, 3 "D" on 2-1.
const Target kTargets[] = {
    {"by location", AdapterTarget::atLocation(0x123), {}, 2, "Zelkoran PortLink"},
    {"by serial number", AdapterTarget::withSerialNumber("D"), {}, 3, "Zelkoran PortLink"},
    {"by location, with the adapter before it unplugged after the listing", AdapterTarget::atLocation(0x21),
     [] { sim::unplug(1); }, 3, "Zelkoran PortLink"},
    {"by serial number, with another plugged in before it after the listing", AdapterTarget::withSerialNumber("B"),
     [] { sim::advancePlugClock(1000); }, 2, "Zelkoran PortLink"},
    {"by location, with its own adapter unplugged after the listing", AdapterTarget::atLocation(0x123),
     [] { sim::unplug(2); }, -1, "NoOpenDvc"},
    {"by a port where nothing is plugged in yet", AdapterTarget::atLocation(0x14), {}, -1, "NoOpenDvc"},
    {"by a serial number nothing has", AdapterTarget::withSerialNumber("E"), {}, -1, "NoOpenDvc"},
    {"by location, listed before", listedAs(AdapterTarget::atLocation(0x123), "Zelkoran WireBridge"), {}, 2,
     "Zelkoran WireBridge"},
    {"by serial number, listed before, with another plugged in before it since",
     listedAs(AdapterTarget::withSerialNumber("B"), "Zelkoran PortLink"), [] { sim::advancePlugClock(1000); }, 2,
     "Zelkoran PortLink"},
    {"by location, listed before, with its own adapter unplugged since",
     listedAs(AdapterTarget::atLocation(0x123), "Zelkoran PortLink"), [] { sim::unplug(2); }, -1, "NoOpenDvc"},
    {"by location, listed before as another product", listedAs(AdapterTarget::atLocation(0x21), "Bench Cable"), {}, 3,
     "typed"},
};

class OpeningTheTarget : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override
    {
        // The simulated driver outlives a single test, so it is reset before the devices are set.
        // The order given here fixes the numbers 0 to 3 that `opened` and sim::unplug use.
        sim::reset();
        sim::setDevices({onPort("C", "1-4", 1000), onPort("A", "1-1"), onPort("B", "1-2.3"), onPort("D", "2-1")});
    }

    ReporterWithAHook reporter;
};

// Connects to the row's target, then writes one byte and looks for the device that received it.
// That tells which adapter is really open, where the status text alone could not: several rows
// expect the same description.
TEST_P(OpeningTheTarget, OpensTheAdapterItMeans)
{
    const Target& row = GetParam();
    // Must be set before ConnectDisconnect, since the hook fires during that call. An empty
    // function leaves the devices as they are.
    reporter.between = row.between;
    // Stands for text already in the status field. The "Bench Cable" row expects it to stay there
    // although device 3 opens; the rows that open nothing expect "NoOpenDvc" in its place.
    reporter.status.text = "typed";
    Link link(reporter, row.target);

    link.ConnectDisconnect();

    EXPECT_EQ(reporter.status.text, row.text);
    // Fatal, because the write below needs an open connection.
    ASSERT_EQ(link.Connected, row.opened >= 0 ? 1 : 0);
    if (row.opened < 0)
        return;
    link.TxBuffer[0] = 'x';
    link.TxCount = 1;
    ASSERT_EQ(link.WriteToUsb(), 1);
    // Exactly one frame on the expected device and none on the other three. For the row by
    // location 0x123 that is one frame on device 2, "B" on 1-2.3.
    for (std::size_t number = 0; number < 4; ++number)
        EXPECT_EQ(sim::writtenFrames(number).size(), number == static_cast<std::size_t>(row.opened) ? 1u : 0u)
            << "device " << number;
    link.CloseUsbOnExit();
}

INSTANTIATE_TEST_SUITE_P(Opening, OpeningTheTarget, ::testing::ValuesIn(kTargets), RowName{});

// Pins the order of driver calls: the count, the descriptions, one location query per device, then
// the open. With two devices there are two 0x40000004 calls, so another number of devices changes
// the expected list.
TEST(OpeningByLocation, ListsAsConnectingDoesThenOpensWithTheDriversOwnOpen)
{
    sim::reset();
    sim::setDevices({onPort("A", "1-1"), onPort("B", "1-2")});
    RecordingReporter reporter;
    Link link(reporter, AdapterTarget::atLocation(0x12));

    link.ConnectDisconnect();

    ASSERT_TRUE(driverOpensByLocationOrSerial());
    std::vector<std::string> calls;
    for (const sim::Call& call : sim::calls())
        calls.push_back(sim::describe(call));
    // Keeps the calls up to the open and drops those that follow. The std::min matters with fewer
    // than five calls, where a plain resize(5) would pad the list with empty strings.
    calls.resize(std::min<std::size_t>(calls.size(), 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"FT_ListDevices(0x80000000) = 0", "FT_ListDevices(0x20000002) = 0",
                                               "FT_ListDevices(0x40000004) = 0", "FT_ListDevices(0x40000004) = 0",
                                               "FT_OpenEx(location 0x12) = 0 -> h1"}));
    link.CloseUsbOnExit();
}

// A target that already carries its description skips the listing: the open is the very first
// driver call, and the status text comes from the target.
TEST(OpeningATargetListedBefore, OpensWithTheDriversOwnOpenAndListsNothing)
{
    sim::reset();
    sim::setDevices({onPort("A", "1-1"), onPort("B", "1-2")});
    RecordingReporter reporter;
    Link link(reporter, listedAs(AdapterTarget::atLocation(0x12), "Zelkoran PortLink"));

    link.ConnectDisconnect();

    ASSERT_EQ(link.Connected, 1);
    EXPECT_EQ(reporter.status.text, "Zelkoran PortLink");
    EXPECT_TRUE(callsOf(sim::Op::ListDevices).empty());
    // front() on an empty list is undefined behaviour, so an empty record has to end the test
    // here.
    ASSERT_FALSE(sim::calls().empty());
    EXPECT_EQ(sim::describe(sim::calls().front()), "FT_OpenEx(location 0x12) = 0 -> h1");
    link.CloseUsbOnExit();
}

// The window's target: the first device, whatever the caller listed.
TEST(OpeningATargetListedBefore, ByIndexListsAsConnectingDoes)
{
    sim::reset();
    sim::setDevices({onPort("A", "1-1")});
    RecordingReporter reporter;
    // A target by index takes no shortcut from its description: the calls below still start with
    // the count and the descriptions, and the open goes by number through FT_Open, with no
    // location queries.
    Link link(reporter, listedAs(AdapterTarget::atIndex(0), "Zelkoran PortLink"));

    link.ConnectDisconnect();

    std::vector<std::string> calls;
    for (const sim::Call& call : sim::calls())
        calls.push_back(sim::describe(call));
    calls.resize(std::min<std::size_t>(calls.size(), 3));
    EXPECT_EQ(calls, (std::vector<std::string>{"FT_ListDevices(0x80000000) = 0", "FT_ListDevices(0x20000002) = 0",
                                               "FT_Open(0) = 0 -> h1"}));
    link.CloseUsbOnExit();
}

}  // namespace
