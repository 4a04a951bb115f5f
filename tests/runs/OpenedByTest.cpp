// How a listing has each adapter's run open it: by what no other listed adapter shares.
#include "platform/sim/SimAdapter.h"
#include "runs/Adapters.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using By = Adapter::OpenedBy;

// Sets the serial number and port alone; the description stays the simulated device's own default,
// on which the last test relies.
sim::Device device(const char* serial, const char* port)
{
    sim::Device device;
    device.serialNumber = serial;
    device.port = port;
    return device;
}

// `openedBy` has one entry for each device, in the order listed.
struct OpenedByCase {
    const char* given;
    std::vector<sim::Device> devices;
    std::vector<By> openedBy;
};

void PrintTo(const OpenedByCase& row, std::ostream* os) { *os << row.given; }

// In the second row A and B share port 1-1 but not their serial numbers, so these tell them apart,
// while C, alone on 1-2, still opens by port. The choice is made for each adapter, not for the
// whole listing.
const OpenedByCase Cases[] = {
    {"adapters on ports of their own open by port", {device("A", "1-1"), device("B", "1-2")}, {By::Port, By::Port}},
    {"two lines of one adapter on one port open by serial number", {device("A", "1-1"), device("B", "1-1"), device("C", "1-2")},
     {By::SerialNumber, By::SerialNumber, By::Port}},
    {"two lines sharing their port and serial number open by index", {device("A", "1-1"), device("A", "1-1")},
     {By::Index, By::Index}},
};

class ListedAdapters : public ::testing::TestWithParam<OpenedByCase> {};

TEST_P(ListedAdapters, OpenByWhatIsTheirOwn)
{
    const OpenedByCase& row = GetParam();
    // The simulated devices are state shared between tests, so each test clears them before it
    // sets its own.
    sim::reset();
    sim::setDevices(row.devices);

    std::vector<By> openedBy;
    for (const Adapter& adapter : listedAdapters())
        openedBy.push_back(adapter.openedBy);

    EXPECT_EQ(openedBy, row.openedBy);
}

INSTANTIATE_TEST_SUITE_P(Listing, ListedAdapters, ::testing::ValuesIn(Cases), RowName{});

TEST(ListedAdapter, TakesItsListedDescriptionToItsRun)
{
    sim::reset();
    sim::setDevices({device("A", "1-2")});

    const std::vector<Adapter> listed = listedAdapters();

    ASSERT_EQ(listed.size(), 1u);
    const AdapterTarget target = listed[0].target();
    EXPECT_EQ(target.by, AdapterTarget::By::Location);
    // Each number of the port path is one hexadecimal digit: 1-2 becomes 0x12.
    EXPECT_EQ(target.location, 0x12u);
    EXPECT_EQ(target.listedDescription, "Zelkoran PortLink");
}

}  // namespace
