// The serial driver's locations: listed for the adapters on a USB port with an id,
// refused for the others and for the ports named in the environment; opening by
// location or by serial number wherever the listing has the port.
#include "link/UsbDriver.h"
#include "platform/udev/UsbTtys.h"
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <array>
#include <cstdint>
#include <optional>
#include <gtest/gtest.h>

namespace serialtest {
namespace {

// ---- The USB device's sysname as a location --------------------------------------

struct SysnameCase {
    const char* sysname;
    std::optional<uint32_t> location;
};

TEST(UsbDeviceLocation, IsTheDevicesPortPathAsAnId)
{
    constexpr SysnameCase kCases[] = {
        {"1-2.4", 0x124},                 // behind port 2 of a hub on bus 1, in its port 4
        {"3-1", 0x31},                    // in a root port
        {"1-1.2.3.4.5.6.7", 0x11234567},  // seven tiers down, the deepest USB allows
        {"15-15", 0xFF},
        {"usb1", std::nullopt},           // a root hub: no port of its own
        {"1-2.4:1.0", std::nullopt},      // an interface, not the device
        {"1-0:1.0", std::nullopt},        // the root hub's interface
        {"16-1", std::nullopt},           // a bus beyond one hex digit
        {"1-2.16", std::nullopt},         // a port beyond one hex digit
        {"", std::nullopt},
        {nullptr, std::nullopt},          // udev could not name the device
    };
    for (const SysnameCase& row : kCases)
        EXPECT_EQ(usbDeviceLocation(row.sysname), row.location) << (row.sysname ? row.sysname : "(null)");
}

// ---- Listing by location ----------------------------------------------------------

constexpr uint32_t unwritten = 0xDEAD;

struct ListedLocation {
    FT_STATUS status;
    uint32_t location;
    bool operator==(const ListedLocation&) const = default;
};

void PrintTo(const ListedLocation& listed, std::ostream* out)
{
    *out << "status " << listed.status << ", location 0x" << std::hex << listed.location;
}

ListedLocation locationAt(std::uintptr_t index)
{
    uint32_t location = unwritten;
    const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(index), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
    return {status, location};
}

TEST(ListingByLocation, GivesTheAdaptersIdsAndRefusesPortsWithoutOne)
{
    ListedPorts listed({{"/dev/null", "Zelkoran PortLink", "PL0001", 0x124}, {"/dev/null", "Zelkoran PortLink", "PL0002"}},
                       "/dev/null=Zelkoran WireBridge=WB0003");
    const std::array<ListedLocation, 4> expected{{
        {FtOk, 0x124},                      // an adapter on 1-2.4
        {FtNotSupported, unwritten},        // an adapter on a port without an id
        {FtNotSupported, unwritten},        // a port named in the environment
        {FtDeviceNotFound, unwritten},      // past the last port
    }};
    for (std::uintptr_t index = 0; index < expected.size(); ++index)
        EXPECT_EQ(locationAt(index), expected[index]) << "device " << index;
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION), FtInvalidArgument);
}

// ---- Opening by location or serial number -----------------------------------------

struct OpenExCase {
    const char* sentence;
    uint32_t flags;
    std::uintptr_t location;  // pArg1 when no serial number is given
    const char* serialNumber;
    FT_STATUS status;
    int opened;  // the port the handle writes to; -1 when none is opened
};

class OpeningBy : public ::testing::TestWithParam<OpenExCase> {};

// Port 0: an adapter on 1-2.4, "PL0001"; port 1: an adapter without a location,
// "PL0002"; port 2: named in the environment, "WB0003".
TEST_P(OpeningBy, OpensTheMatchingPortOnly)
{
    const OpenExCase& row = GetParam();
    std::array<PtyPort, 3> ports;
    ListedPorts listed({{ports[0].node(), "Zelkoran PortLink", "PL0001", 0x124}, {ports[1].node(), "Zelkoran PortLink", "PL0002"}},
                       ports[2].node() + "=Zelkoran WireBridge=WB0003");
    void* const pArg1 = row.serialNumber ? const_cast<char*>(row.serialNumber) : reinterpret_cast<void*>(row.location);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(pArg1, row.flags, &handle), row.status);
    if (row.opened < 0)
        return;
    // Only the port that was meant receives the byte: any other open leaves it empty.
    EXPECT_EQ(writeTo(handle, "x").status, FtOk);
    EXPECT_EQ(ports[row.opened].received(1), "x");
    EXPECT_EQ(FT_Close(handle), FtOk);
}

INSTANTIATE_TEST_SUITE_P(Rows, OpeningBy, ::testing::Values(
    OpenExCase{"the location of an adapter", FT_OPEN_BY_LOCATION, 0x124, nullptr, FtOk, 0},
    OpenExCase{"a location where no adapter is", FT_OPEN_BY_LOCATION, 0x125, nullptr, FtDeviceNotFound, -1},
    OpenExCase{"a location beyond 32 bits whose low bits match", FT_OPEN_BY_LOCATION, std::uintptr_t{1} << 32 | 0x124,
               nullptr, FtDeviceNotFound, -1},
    OpenExCase{"no location", FT_OPEN_BY_LOCATION, 0, nullptr, FtInvalidArgument, -1},
    OpenExCase{"the serial number of an adapter without a location", FT_OPEN_BY_SERIAL_NUMBER, 0, "PL0002", FtOk, 1},
    OpenExCase{"the serial number of a port named in the environment", FT_OPEN_BY_SERIAL_NUMBER, 0, "WB0003", FtOk, 2},
    OpenExCase{"a serial number no port has", FT_OPEN_BY_SERIAL_NUMBER, 0, "PL0009", FtDeviceNotFound, -1},
    OpenExCase{"an empty serial number", FT_OPEN_BY_SERIAL_NUMBER, 0, "", FtDeviceNotFound, -1},
    OpenExCase{"a description, which opens nothing", FT_OPEN_BY_DESCRIPTION, 0, "Zelkoran PortLink", FtNotSupported, -1},
    OpenExCase{"location and serial number at once", FT_OPEN_BY_LOCATION | FT_OPEN_BY_SERIAL_NUMBER, 0, "PL0001",
               FtNotSupported, -1}), BySentence());

TEST(OpenEx, RefusesANullHandle)
{
    ListedPorts listed({{"/dev/null", "Zelkoran PortLink", "PL0001", 0x124}});
    EXPECT_EQ(FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x124}), FT_OPEN_BY_LOCATION, nullptr), FtInvalidArgument);
}

}  // namespace
}  // namespace serialtest
