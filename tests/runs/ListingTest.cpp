// The listing against a driver whose device count cannot be
// true: it is taken as no listing at all, as connecting takes it, instead of
// asking the driver for billions of devices one by one.
#include "link/Link.h"
#include "runs/Adapters.h"
#include "tests/link/VendorLikeDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(AdapterListing, TakesAnAbsurdDeviceCountAsNoAdapterAttached)
{
    vendorlike::reset();
    vendorlike::setDevices({"Zelkoran PortLink"});
    vendorlike::reportCount(MostDevicesListed + 1);

    EXPECT_TRUE(listAdapters().empty());
    EXPECT_EQ(vendorlike::listings(), std::vector<uint32_t>{FT_LIST_NUMBER_ONLY});
}

}  // namespace
