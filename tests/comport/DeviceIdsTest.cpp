// The Windows serial driver's reading of the system's port descriptions: instance
// ids, location paths and information, and the ports named in the environment.
#include "platform/comport/ComPort.h"
#include "platform/comport/DeviceIds.h"

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

using comport::ComPort;
using comport::FtdiInstance;

// Names each row of a table after its sentence.
struct BySentence {
    // GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and
    // each name once per suite. Two sentences of one table that differ only in punctuation would
    // therefore collide.
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        std::string name = info.param.sentence;
        // "letter's" becomes "letter_s". The cast is needed because std::isalnum is undefined for
        // a negative char.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

// ---- Instance ids ----------------------------------------------------------------

struct InstanceIdCase {
    const char* sentence;
    const char* instanceId;
    // Two outcomes to keep apart: nullopt means the id is refused altogether, while an instance
    // with an empty serialNumber is an adapter that was recognised but has no serial number of its
    // own.
    std::optional<FtdiInstance> expected;
};

// GoogleTest finds PrintTo by the row's type and uses it when it reports a parameter; without it
// the struct would be shown as raw bytes.
void PrintTo(const InstanceIdCase& row, std::ostream* out) { *out << row.instanceId; }

class InstanceIds : public ::testing::TestWithParam<InstanceIdCase> {};

TEST_P(InstanceIds, GiveTheAdapter)
{
    const std::optional<FtdiInstance> instance = comport::ftdiInstance(GetParam().instanceId);
    // ASSERT rather than EXPECT: it leaves the test on a mismatch, so the fields below are not
    // read through an empty `expected`.
    ASSERT_EQ(instance.has_value(), GetParam().expected.has_value());
    if (instance) {
        EXPECT_EQ(instance->vendorId, GetParam().expected->vendorId);
        EXPECT_EQ(instance->productId, GetParam().expected->productId);
        EXPECT_EQ(instance->serialNumber, GetParam().expected->serialNumber);
    }
}

// The accepted ids have three fields joined by plus signs, then a backslash and an instance
// number. "A5XK3RJTA" loses its closing interface letter and gives "A5XK3RJT", while "PL0001" ends
// in a digit and stays whole. A made-up id, with its ampersands, still gives vendor and product
// but an empty serial number; a field that is there but empty refuses the whole id.
INSTANTIATE_TEST_SUITE_P(Rows, InstanceIds, ::testing::Values(
    InstanceIdCase{"the first interface's letter is no part of the serial number",
                   R"(FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000)", FtdiInstance{0x0403, 0x6001, "A5XK3RJT"}},
    InstanceIdCase{"the second interface's letter neither", R"(FTDIBUS\VID_0403+PID_6010+FT2ZQ7L0B\0000)",
                   FtdiInstance{0x0403, 0x6010, "FT2ZQ7L0"}},
    InstanceIdCase{"an FT232H style serial number", R"(FTDIBUS\VID_0403+PID_6014+FT4ABCDEA\0000)",
                   FtdiInstance{0x0403, 0x6014, "FT4ABCDE"}},
    InstanceIdCase{"a serial number without an interface letter is taken whole", R"(FTDIBUS\VID_0403+PID_6001+PL0001\0000)",
                   FtdiInstance{0x0403, 0x6001, "PL0001"}},
    InstanceIdCase{"an id the system made up gives no serial number", R"(FTDIBUS\VID_0403+PID_6001+6&2A4F1B3&0&2\0000)",
                   FtdiInstance{0x0403, 0x6001, ""}},
    InstanceIdCase{"letters in any case", R"(ftdibus\vid_0403+pid_6015+DA01XYZ9A\0001)", FtdiInstance{0x0403, 0x6015, "DA01XYZ9"}},
    InstanceIdCase{"another vendor's id on the same bus driver", R"(FTDIBUS\VID_1A2B+PID_6001+ZX000001A\0000)",
                   FtdiInstance{0x1A2B, 0x6001, "ZX000001"}},
    InstanceIdCase{"a USB device's own id is no port of the bus driver", R"(USB\VID_0403&PID_6001\A5XK3RJT)", std::nullopt},
    InstanceIdCase{"a motherboard port", R"(ACPI\PNP0501\1)", std::nullopt},
    InstanceIdCase{"no serial number field", R"(FTDIBUS\VID_0403+PID_6001\0000)", std::nullopt},
    InstanceIdCase{"an empty serial number field", R"(FTDIBUS\VID_0403+PID_6001+\0000)", std::nullopt},
    InstanceIdCase{"a vendor id that is no hex number", R"(FTDIBUS\VID_04G3+PID_6001+A5XK3RJTA\0000)", std::nullopt},
    InstanceIdCase{"a product id of five digits", R"(FTDIBUS\VID_0403+PID_60010+A5XK3RJTA\0000)", std::nullopt},
    InstanceIdCase{"the fields swapped", R"(FTDIBUS\PID_6001+VID_0403+A5XK3RJTA\0000)", std::nullopt},
    InstanceIdCase{"no instance number", R"(FTDIBUS\VID_0403+PID_6001+A5XK3RJTA)", std::nullopt},
    InstanceIdCase{"an enumerator that only begins alike", R"(FTDIBUSX\VID_0403+PID_6001+A5XK3RJTA\0000)", std::nullopt},
    InstanceIdCase{"an empty id", "", std::nullopt}), BySentence());

// ---- Location paths and information ----------------------------------------------

struct LocationCase {
    const char* sentence;
    std::vector<std::string> paths;
    // Hex digits read from the left: the bus, then the port taken at each hub on the way down.
    // 0x124 is bus 1, port 2, port 4.
    std::optional<uint32_t> expected;
};

// Prints the sentence, since the paths are a list and may be empty.
void PrintTo(const LocationCase& row, std::ostream* out) { *out << '"' << row.sentence << '"'; }

class LocationPaths : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationPaths, GiveTheLocationId)
{
    // The whole list goes in at once, because which of a device's paths is usable is part of what
    // is tested.
    EXPECT_EQ(comport::locationFromPaths(GetParam().paths), GetParam().expected);
}

// USBROOT(n) gives bus n + 1, and each USB(p) after it appends one hex digit: USBROOT(0) with
// ports 1, 3, 2, 7 makes 0x11327, and USBROOT(1) with port 5 makes 0x25. A digit holds 1 to 15, so
// ports 0 and 16 are refused, and 32 bits hold the bus and seven ports, so an eighth tier is
// refused too. USBMI adds no digit but has to come last. A path without a USBROOT is passed over
// for the next one.
INSTANTIATE_TEST_SUITE_P(Rows, LocationPaths, ::testing::Values(
    LocationCase{"a port of a hub on the root hub", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)"}, 0x124},
    LocationCase{"a port of the root hub", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)"}, 0x13},
    LocationCase{"nested hubs", {"PCIROOT(0)#PCI(0801)#PCI(0004)#USBROOT(0)#USB(1)#USB(3)#USB(2)#USB(7)"}, 0x11327},
    LocationCase{"all seven tiers", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)#USB(3)#USB(4)#USB(5)#USB(6)#USB(7)"},
                 0x11234567},
    LocationCase{"deeper than a location id holds",
                 {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)#USB(3)#USB(4)#USB(5)#USB(6)#USB(7)#USB(1)"}, std::nullopt},
    LocationCase{"a port numbered above 15", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(16)"}, std::nullopt},
    LocationCase{"a port numbered 0", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(0)#USB(2)"}, std::nullopt},
    LocationCase{"a port that is no number", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2.3)"}, std::nullopt},
    LocationCase{"a second root hub is bus 2", {"PCIROOT(0)#PCI(1400)#USBROOT(1)#USB(5)"}, 0x25},
    LocationCase{"the root hub alone", {"PCIROOT(0)#PCI(1400)#USBROOT(0)"}, std::nullopt},
    LocationCase{"the firmware's path first, then the bus's", {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)#USB(4)",
                                                              "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)"}, 0x124},
    LocationCase{"a function of a composite device is at the device's port",
                 {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USBMI(1)"}, 0x12},
    LocationCase{"something below a function", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USBMI(1)#USB(1)"}, std::nullopt},
    LocationCase{"something other than a port below the root hub", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#PCI(0)"},
                 std::nullopt},
    LocationCase{"a serial port on the motherboard", {"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)"}, std::nullopt},
    LocationCase{"no paths", {}, std::nullopt}), BySentence());

struct InformationCase {
    const char* sentence;
    const char* information;
    // Two hex digits here, the hub and then the port, although the text names the port first.
    std::optional<uint32_t> expected;
};

void PrintTo(const InformationCase& row, std::ostream* out) { *out << '"' << row.information << '"'; }

class LocationInformation : public ::testing::TestWithParam<InformationCase> {};

TEST_P(LocationInformation, GivesTheHubThenThePort)
{
    EXPECT_EQ(comport::locationFromInformation(GetParam().information), GetParam().expected);
}

// The numbers are decimal with leading zeros: "#0015" is 15, the digit F, so port 15 of hub 15
// gives 0xFF. Hub 16 no longer fits its digit. Text of another form, such as a driver's own
// wording, gives no location rather than a guess.
INSTANTIATE_TEST_SUITE_P(Rows, LocationInformation, ::testing::Values(
    InformationCase{"port 4 of hub 2", "Port_#0004.Hub_#0002", 0x24},
    InformationCase{"port 15 of hub 15", "Port_#0015.Hub_#0015", 0xFF},
    InformationCase{"a hub numbered above 15", "Port_#0004.Hub_#0016", std::nullopt},
    InformationCase{"a port numbered 0", "Port_#0000.Hub_#0002", std::nullopt},
    InformationCase{"no hub", "Port_#0004", std::nullopt},
    InformationCase{"a hub that is no number", "Port_#0004.Hub_#00x2", std::nullopt},
    InformationCase{"a driver's own words", "on USB Serial Converter", std::nullopt}), BySentence());

// ---- The listing's ports ---------------------------------------------------------

TEST(DevicePath, PutsAPortNameInTheDeviceNamespace)
{
    // Windows opens COM10 and above only through this prefix; the lower ports accept it as well,
    // so every name gets it. The last case checks that a name already prefixed does not get it
    // twice.
    EXPECT_EQ(comport::devicePath("COM5"), R"(\\.\COM5)");
    EXPECT_EQ(comport::devicePath("COM12"), R"(\\.\COM12)");
    EXPECT_EQ(comport::devicePath(R"(\\.\COM12)"), R"(\\.\COM12)");
}

TEST(NamedComPorts, AreListedAsWrittenWithoutLocation)
{
    // Commas part the entries; within one, the first equals sign ends the port name and the second
    // ends the description. What follows is the serial number, further equals signs included:
    // "COM9=Board=SN=7" gives "SN=7". An entry may also be a bare port name, like COM7.
    EXPECT_EQ(comport::comPortsNamedIn("COM5=Zelkoran PortLink=PL0001,COM7,,COM9=Board=SN=7"),
              (std::vector<ComPort>{{"COM5", "Zelkoran PortLink", "PL0001"}, {"COM7", ""}, {"", ""}, {"COM9", "Board", "SN=7"}}));
    EXPECT_TRUE(comport::comPortsNamedIn("").empty());
}

TEST(Listing, IsInPortNumberOrder)
{
    // Sorted as text, COM10 and COM12 would come before COM3; the order has to follow the number
    // after "COM".
    std::vector<ComPort> ports{{"COM12", ""}, {"COM3", ""}, {"COM10", ""}, {"COM4", ""}};
    comport::sortByPortNumber(ports);
    EXPECT_EQ(ports, (std::vector<ComPort>{{"COM3", ""}, {"COM4", ""}, {"COM10", ""}, {"COM12", ""}}));
}

TEST(Listing, GivesNoLocationIdToPortsThatShareOne)
{
    // COM3 and COM5 both claim 0x124, so the id tells neither from the other and both lose it, not
    // just the later one. COM4 keeps its own 0x13, and all four ports stay listed in their order.
    std::vector<ComPort> ports{{"COM3", "", "", 0x124}, {"COM4", "", "", 0x13}, {"COM5", "", "", 0x124}, {"COM6", ""}};
    comport::dropSharedLocations(ports);
    EXPECT_EQ(ports, (std::vector<ComPort>{{"COM3", ""}, {"COM4", "", "", 0x13}, {"COM5", ""}, {"COM6", ""}}));
}

}  // namespace
