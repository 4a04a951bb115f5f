// The connection's listing against a driver that writes one description per
// attached device and never looks for the list's null pointer: every device
// must have a slot, or the driver writes past them (the sanitizer build
// reports it), and the session's own device is compared and opened.
#include "link/Link.h"
#include "tests/link/VendorLikeDriver.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

const std::string PortLink = "Zelkoran PortLink";
const std::string WireBridge = "Zelkoran WireBridge";
// The longest description a slot holds, from another maker.
const std::string Other(FT_DESCRIPTION_SIZE - 1, 'x');

std::vector<std::string> otherDevicesThen(std::size_t others, const std::string& last)
{
    std::vector<std::string> devices(others, Other);
    devices.push_back(last);
    return devices;
}

struct Listing {
    const char* given;
    std::vector<std::string> devices;
    std::vector<std::string> pluggedInBetween;
    int deviceIndex;
    const char* text;  // the status field after connecting; "typed" is the text before
    uint8_t connected;
};

const Listing listings[] = {
    {"no device is attached", {}, {}, 0, "NoOpenDvc", 0},
    {"one PortLink is attached", {PortLink}, {}, 0, "Zelkoran PortLink", 1},
    {"two devices and the session takes the WireBridge at 1", otherDevicesThen(1, WireBridge), {}, 1,
     "Zelkoran WireBridge", 1},
    {"three devices and the session takes the PortLink at 2", otherDevicesThen(2, PortLink), {}, 2,
     "Zelkoran PortLink", 1},
    {"three devices and the session takes another product at 0", otherDevicesThen(2, PortLink), {}, 0, "typed", 1},
    {"nine devices and the session takes the WireBridge at 8", otherDevicesThen(8, WireBridge), {}, 8,
     "Zelkoran WireBridge", 1},
    {"one device counted and two more plugged in before the descriptions are listed", {Other},
     {Other, WireBridge}, 2, "Zelkoran WireBridge", 1},
    {"one device and the session takes a number beyond every slot", {PortLink}, {}, 7, "NoOpenDvc", 0},
};

class CountFirstListing : public ::testing::TestWithParam<Listing> {
protected:
    void SetUp() override { vendorlike::reset(); }

    RecordingReporter reporter;
};

TEST_P(CountFirstListing, GivesEveryDeviceASlotAndTakesTheSessionsOwn)
{
    const Listing& row = GetParam();
    vendorlike::setDevices(row.devices);
    vendorlike::plugInAfterCount(row.pluggedInBetween);
    reporter.status.text = "typed";
    Link link(reporter, AdapterTarget::atIndex(row.deviceIndex));

    link.ConnectDisconnect();

    EXPECT_EQ(vendorlike::listings(), (std::vector<uint32_t>{FT_LIST_NUMBER_ONLY, FT_LIST_BY_DESCRIPTION_ALL}));
    EXPECT_EQ(vendorlike::opens(), std::vector<int>{row.deviceIndex});
    EXPECT_EQ(reporter.status.text, row.text);
    EXPECT_EQ(link.DevicePresent, 1);
    EXPECT_EQ(link.Connected, row.connected);
}

INSTANTIATE_TEST_SUITE_P(When, CountFirstListing, ::testing::ValuesIn(listings), RowName{});

// A driver that answers the count with nonsense must not size the listing: the
// count is taken as a failed listing before any description is asked for.
TEST_F(CountFirstListing, TakesAnAbsurdCountAsAFailedListing)
{
    vendorlike::setDevices({PortLink});
    vendorlike::reportCount(0xFFFFFFFF);
    Link link(reporter);

    link.ConnectDisconnect();

    EXPECT_EQ(vendorlike::listings(), std::vector<uint32_t>{FT_LIST_NUMBER_ONLY});
    EXPECT_TRUE(vendorlike::opens().empty());
    EXPECT_EQ(reporter.status.text, "NoDevice");
    EXPECT_EQ(link.DevicePresent, 0);
    EXPECT_EQ(link.Connected, 0);
}

// Without FT_OpenEx in the driver, a link opens its port at the index a fresh listing
// gives it, just before the open.
// Also where the caller listed the adapter just before: that listing may be out of date.
TEST_F(CountFirstListing, OpensByLocationAtTheIndexOfAFreshListingWithoutTheDriversOwnOpen)
{
    AdapterTarget listedBefore = AdapterTarget::atLocation(0x13);
    listedBefore.listedDescription = WireBridge;
    for (const AdapterTarget& target : {AdapterTarget::atLocation(0x13), listedBefore}) {
        SCOPED_TRACE(target.listedDescription ? "listed before" : "not listed before");
        vendorlike::reset();
        vendorlike::setDevices({Other, PortLink, WireBridge});
        vendorlike::setLocations({0x11, 0x124, 0x13});
        RecordingReporter reporter;
        Link link(reporter, target);

        link.ConnectDisconnect();

        EXPECT_FALSE(driverOpensByLocationOrSerial());
        const uint32_t byLocation = FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION;
        EXPECT_EQ(vendorlike::listings(),
                  (std::vector<uint32_t>{FT_LIST_NUMBER_ONLY, FT_LIST_BY_DESCRIPTION_ALL, byLocation, byLocation,
                                         byLocation, FT_LIST_NUMBER_ONLY, byLocation, byLocation, byLocation}));
        EXPECT_EQ(vendorlike::opens(), std::vector<int>{2});
        EXPECT_EQ(reporter.status.text, WireBridge);
        EXPECT_EQ(link.Connected, 1);
    }
}

TEST_F(CountFirstListing, OpensNothingWhenNoListedDeviceIsOnThePort)
{
    vendorlike::setDevices({PortLink});
    vendorlike::setLocations({0x11});
    Link link(reporter, AdapterTarget::atLocation(0x12));

    link.ConnectDisconnect();

    EXPECT_TRUE(vendorlike::opens().empty());
    EXPECT_EQ(reporter.status.text, "NoOpenDvc");
    EXPECT_EQ(link.Connected, 0);
}

}  // namespace
