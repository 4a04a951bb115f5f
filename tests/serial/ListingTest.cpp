// What the serial driver lists: the adapters, then the ports named in the
// environment, by description, by serial number, by index or as a count.
#include "link/UsbDriver.h"
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace serialtest {
namespace {

// No expected description or serial number contains this character, so finding it means that the
// driver wrote nothing there.
constexpr char untouched = '#';
// A whole buffer of the fill character, which is what Slot::text() gives when no terminating zero
// was written.
const std::string untouchedSlot(FT_DESCRIPTION_SIZE, untouched);

// An adapter whose node is never opened by these tests.
Port adapter(std::string description, std::string serialNumber = "")
{
    return {"/dev/null", std::move(description), std::move(serialNumber)};
}

// A description buffer filled with `untouched`, so that a write into it shows.
struct Slot {
    Slot() { bytes.fill(untouched); }
    // strnlen stops at the buffer's end, so an untouched slot without a zero can be read too. An
    // empty text written by the driver gives "", which differs from `untouchedSlot`.
    std::string text() const { return {bytes.data(), strnlen(bytes.data(), bytes.size())}; }
    std::array<char, FT_DESCRIPTION_SIZE> bytes;
};

// The text the driver lists for device `index` with these flags, or its failure.
struct Listed {
    FT_STATUS status;
    std::string text;
};

// Asks for a single device; `openBy` chooses between description and serial number. After a
// failure the text is still `untouchedSlot`, so callers can check both the status and that nothing
// was written.
Listed listOne(std::uintptr_t index, uint32_t openBy)
{
    Slot slot;
    // With FT_LIST_BY_INDEX the first argument carries the index itself in place of an address,
    // hence the cast from an integer as wide as a pointer.
    const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(index), slot.bytes.data(), FT_LIST_BY_INDEX | openBy);
    return {status, slot.text()};
}

uint32_t countOfPorts()
{
    uint32_t count = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed call is recorded and the count of 0 is normally what the caller then compares.
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FtOk);
    return count;
}

// ---- Every port into the slots ---------------------------------------------------

struct ListingCase {
    const char* sentence;
    uint32_t flags;
    std::vector<Port> ports;
    // A slot the driver must leave alone is given as `untouchedSlot`; "" stands for one it filled
    // with an empty text.
    std::array<std::string, 2> slots;  // what the two slots hold afterwards
    // The number of ports there are, not of slots filled: three ports and two slots give 3.
    uint32_t count;
};

class Listing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listing, FillsTheSlotsItHasAndCountsEveryPort)
{
    const ListingCase& row = GetParam();
    ListedPorts listed(row.ports);

    std::array<Slot, 2> buffers;
    // The null pointer ends the list: a driver that wrote past it would crash here.
    std::array<char*, 3> slots{buffers[0].bytes.data(), buffers[1].bytes.data(), nullptr};
    // Starts at a value no row expects, so the row without ports passes only if the driver really
    // writes 0.
    uint32_t count = 99;

    ASSERT_EQ(FT_ListDevices(slots.data(), &count, row.flags), FtOk);
    EXPECT_EQ(count, row.count);
    for (std::size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(buffers[i].text(), row.slots[i]) << "slot " << i;
}

// In the row with 80 letters, text() must find the terminating zero after 63 of them: the cut
// leaves room for the zero inside the slot. The rows without a product string or serial number
// expect "", so such an adapter still takes up its slot.
INSTANTIATE_TEST_SUITE_P(Rows, Listing, ::testing::Values(
    ListingCase{"three ports fill both slots and all three are counted", FT_LIST_BY_DESCRIPTION_ALL,
                {adapter("Zelkoran PortLink"), adapter("Zelkoran WireBridge"), adapter("Third")},
                {"Zelkoran PortLink", "Zelkoran WireBridge"}, 3},
    ListingCase{"one port fills the first slot and leaves the second alone", FT_LIST_BY_DESCRIPTION_ALL,
                {adapter("Zelkoran PortLink")}, {"Zelkoran PortLink", untouchedSlot}, 1},
    ListingCase{"no port leaves both slots alone and counts zero", FT_LIST_BY_DESCRIPTION_ALL, {}, {untouchedSlot, untouchedSlot}, 0},
    ListingCase{"a description longer than a slot is cut to 63 characters", FT_LIST_BY_DESCRIPTION_ALL,
                {adapter(std::string(80, 'd'))}, {std::string(63, 'd'), untouchedSlot}, 1},
    ListingCase{"an adapter without a product string lists as empty", FT_LIST_BY_DESCRIPTION_ALL, {adapter("")}, {"", untouchedSlot}, 1},
    ListingCase{"three serial numbers fill both slots and all three are counted", FT_LIST_BY_SERIAL_NUMBER_ALL,
                {adapter("Zelkoran PortLink", "PL0001"), adapter("Zelkoran WireBridge", "WB0002"), adapter("Third", "TH0003")},
                {"PL0001", "WB0002"}, 3},
    ListingCase{"an adapter without a serial number lists it as empty", FT_LIST_BY_SERIAL_NUMBER_ALL,
                {adapter("Zelkoran PortLink")}, {"", untouchedSlot}, 1}), BySentence());

TEST(CountOnlyListing, AnswersTheNumberOfPorts)
{
    for (const std::size_t ports : {0, 1, 3, 9}) {
        // Parentheses make this a vector of `ports` copies of one adapter, so equal adapters must
        // be counted one by one. Each listing ends with its round of the loop, before the next is
        // set up.
        ListedPorts listed(std::vector<Port>(ports, adapter("Zelkoran PortLink")));
        EXPECT_EQ(countOfPorts(), ports);
    }
}

// ---- One port by index -----------------------------------------------------------

struct ByIndexCase {
    const char* sentence;
    // As wide as a pointer, so that a row can hold the largest value the argument can carry.
    std::uintptr_t index;
    uint32_t openBy;
    FT_STATUS status;
    // What the slot holds afterwards: the text found, or `untouchedSlot` where no device has the
    // index.
    std::string slot;
};

class ListingByIndex : public ::testing::TestWithParam<ByIndexCase> {};

TEST_P(ListingByIndex, FillsTheOneSlotOrFindsNoDevice)
{
    const ByIndexCase& row = GetParam();
    // Two devices make 0 and 1 the valid indexes and 2 the first one past the end.
    ListedPorts listed({adapter("Zelkoran PortLink", "PL0001"), adapter("Zelkoran WireBridge", "WB0002")});
    const Listed result = listOne(row.index, row.openBy);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.text, row.slot);
}

// The largest index would become -1 if it were turned into a signed number of the same width, and
// would then pass a check that only asks whether it is below the count.
INSTANTIATE_TEST_SUITE_P(Rows, ListingByIndex, ::testing::Values(
    ByIndexCase{"the description of the second device", 1, FT_OPEN_BY_DESCRIPTION, FtOk, "Zelkoran WireBridge"},
    ByIndexCase{"the serial number of the first device", 0, FT_OPEN_BY_SERIAL_NUMBER, FtOk, "PL0001"},
    ByIndexCase{"an index just past the last device", 2, FT_OPEN_BY_DESCRIPTION, FtDeviceNotFound, untouchedSlot},
    ByIndexCase{"the largest index there is", std::numeric_limits<std::uintptr_t>::max(), FT_OPEN_BY_SERIAL_NUMBER,
                FtDeviceNotFound, untouchedSlot}), BySentence());

// ---- Flags and arguments it refuses ----------------------------------------------

struct RefusedListingCase {
    const char* sentence;
    uint32_t flags;
    FT_STATUS status;
    // A null pArg1 is tried only with the count and the full lists. By index, null is simply index
    // 0, so that row makes pArg2 null instead.
    bool nullFirst, nullSecond;  // pass a null pointer as pArg1, pArg2
};

class RefusedListing : public ::testing::TestWithParam<RefusedListingCase> {};

TEST_P(RefusedListing, AnswersWithItsStatusAndWritesNothing)
{
    const RefusedListingCase& row = GetParam();
    ListedPorts listed({adapter("Zelkoran PortLink", "PL0001")});
    // Whatever the flags make of them, the arguments point to room that shows a write.
    Slot first, second;
    // Serves as a slot list if the flags are taken to mean all devices, and as room for a number
    // if they are taken to mean the count.
    std::array<char*, 3> slots{first.bytes.data(), second.bytes.data(), nullptr};
    // A count written through pArg1 would land on the first pointer of the list, not in a text
    // buffer. Comparing with this copy shows it.
    const std::array<char*, 3> slotsBefore = slots;
    void* pArg1 = row.nullFirst ? nullptr : static_cast<void*>(slots.data());
    // Points at the second slot's bytes, so either a count or a text written through pArg2 would
    // change the fill characters there.
    void* pArg2 = row.nullSecond ? nullptr : static_cast<void*>(second.bytes.data());

    EXPECT_EQ(FT_ListDevices(pArg1, pArg2, row.flags), row.status);
    EXPECT_EQ(slots, slotsBefore);
    EXPECT_EQ(first.text(), untouchedSlot);
    EXPECT_EQ(second.text(), untouchedSlot);
}

// Rows expecting FtNotSupported pass two usable pointers, so the flags alone are the reason for
// the refusal. Rows expecting FtInvalidArgument use flags that other tests here see accepted, so
// there it is the null pointer.
INSTANTIATE_TEST_SUITE_P(Rows, RefusedListing, ::testing::Values(
    RefusedListingCase{"no flags", 0, FtNotSupported, false, false},
    RefusedListingCase{"all without saying what to list", FT_LIST_ALL, FtNotSupported, false, false},
    RefusedListingCase{"by index without saying what to list", FT_LIST_BY_INDEX, FtNotSupported, false, false},
    RefusedListingCase{"description and serial number at once", FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_SERIAL_NUMBER,
                       FtNotSupported, false, false},
    RefusedListingCase{"all and by index at once", FT_LIST_ALL | FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, FtNotSupported, false, false},
    RefusedListingCase{"the count with a description", FT_LIST_NUMBER_ONLY | FT_OPEN_BY_DESCRIPTION, FtNotSupported, false, false},
    RefusedListingCase{"every location at once, which is listed by index only", FT_LIST_ALL | FT_OPEN_BY_LOCATION, FtNotSupported, false, false},
    RefusedListingCase{"the count into a null pointer", FT_LIST_NUMBER_ONLY, FtInvalidArgument, true, false},
    RefusedListingCase{"all into a null slot list", FT_LIST_BY_DESCRIPTION_ALL, FtInvalidArgument, true, false},
    RefusedListingCase{"all with a null count", FT_LIST_BY_SERIAL_NUMBER_ALL, FtInvalidArgument, false, true},
    RefusedListingCase{"by index into a null slot", FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, FtInvalidArgument, false, true}),
    BySentence());

// Sets up no ListedPorts, whose destructor puts back the empty source after other tests. What is
// plugged in differs between machines, so only the status is checked; the null after two slots
// bounds the list however many devices there are.
TEST(UdevListing, AnswersWhenNoTestSourceIsSet)
{
    std::array<char, FT_DESCRIPTION_SIZE> first{}, second{};
    std::array<char*, 3> slots{first.data(), second.data(), nullptr};
    uint32_t count = 0;
    EXPECT_EQ(FT_ListDevices(slots.data(), &count, FT_LIST_BY_DESCRIPTION_ALL), FtOk);
}

// ---- Ports named in the environment ----------------------------------------------

struct NamedPortsCase {
    const char* sentence;
    // Passed on to ListedPorts, which unsets the variable for nullopt but sets it for "". The two
    // are separate rows that expect the same listing.
    std::optional<std::string> variable;  // unset when empty
    std::vector<std::string> descriptions;   // of every device listed, the two adapters first
    // Runs parallel to `descriptions` and must have the same length, because the test reads both
    // with one index.
    std::vector<std::string> serialNumbers;
};

class NamedPorts : public ::testing::TestWithParam<NamedPortsCase> {};

TEST_P(NamedPorts, FollowTheAdaptersAsWritten)
{
    const NamedPortsCase& row = GetParam();
    ListedPorts listed({adapter("Zelkoran WireBridge", "WB0002"), adapter("Bench Adapter", "BA0003")}, row.variable);

    // Stops the test on a wrong count, since the comparisons below would then be about the wrong
    // devices.
    ASSERT_EQ(countOfPorts(), row.descriptions.size());
    for (std::size_t i = 0; i < row.descriptions.size(); ++i) {
        // The status needs no check of its own: a failed look-up leaves the slot full of fill
        // characters, which match no row.
        EXPECT_EQ(listOne(i, FT_OPEN_BY_DESCRIPTION).text, row.descriptions[i]) << "device " << i;
        EXPECT_EQ(listOne(i, FT_OPEN_BY_SERIAL_NUMBER).text, row.serialNumbers[i]) << "device " << i;
    }
}

// In the last row three commas make four entries: an empty one, one with only a description,
// /dev/ttyS0 and another empty one. With the two adapters that is six devices. Only the first two
// equals signs of an entry divide it, so "Board UART=SN=7" gives the serial number "SN=7".
INSTANTIATE_TEST_SUITE_P(Rows, NamedPorts, ::testing::Values(
    NamedPortsCase{"an unset variable lists the adapters alone", std::nullopt,
                   {"Zelkoran WireBridge", "Bench Adapter"}, {"WB0002", "BA0003"}},
    NamedPortsCase{"an empty variable lists the adapters alone", "",
                   {"Zelkoran WireBridge", "Bench Adapter"}, {"WB0002", "BA0003"}},
    NamedPortsCase{"named ports follow the adapters in the order given", "/dev/ttyACM0=Zelkoran PortLink=PL0001,/dev/pts/7",
                   {"Zelkoran WireBridge", "Bench Adapter", "Zelkoran PortLink", ""}, {"WB0002", "BA0003", "PL0001", ""}},
    NamedPortsCase{"a port with a description and no serial number", "/dev/ttyS0=Board UART",
                   {"Zelkoran WireBridge", "Bench Adapter", "Board UART"}, {"WB0002", "BA0003", ""}},
    NamedPortsCase{"an equals sign after the serial number belongs to it", "/dev/ttyS0=Board UART=SN=7",
                   {"Zelkoran WireBridge", "Bench Adapter", "Board UART"}, {"WB0002", "BA0003", "SN=7"}},
    NamedPortsCase{"empty entries are listed and keep the later ones where they were counted", ",=Zelkoran PortLink,/dev/ttyS0=Last,",
                   {"Zelkoran WireBridge", "Bench Adapter", "", "Zelkoran PortLink", "Last", ""},
                   {"WB0002", "BA0003", "", "", "", ""}}), BySentence());

TEST(NamedPort, OpensAsTheDeviceAfterTheAdapters)
{
    PtyPort ftdi, named;
    // One adapter takes index 0, so the named port is device 1.
    ListedPorts listed({{ftdi.node(), "Zelkoran WireBridge"}}, named.node() + "=Zelkoran PortLink");
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(1, &handle), FtOk);

    EXPECT_EQ(writeTo(handle, "x").status, FtOk);
    EXPECT_EQ(named.received(1), "x");
    // Asked only after the named port has received its byte, and without waiting: the write must
    // not have gone to the adapter.
    EXPECT_EQ(ftdi.received(1, 0ms), "");
    EXPECT_EQ(FT_Close(handle), FtOk);
}

// Shared by the test, which creates the file, and by the row that names it, so that both mean the
// same path.
const std::string regularFile = ::testing::TempDir() + "t728k-regular-file";

struct BadEntryCase {
    const char* sentence;
    std::string entry;
};

class BadNamedPort : public ::testing::TestWithParam<BadEntryCase> {};

TEST_P(BadNamedPort, IsListedButDoesNotOpenAndTheNextEntryStillDoes)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the driver tries to open it. It is written for every row, though only one names it.
    std::ofstream(regularFile) << "no line\n";
    PtyPort next;
    // There are no adapters, so the bad entry is device 0 and the good one device 1. For the empty
    // entry the text begins with the comma, and the count of 2 below shows that it still keeps its
    // place.
    ListedPorts listed({}, GetParam().entry + "," + next.node() + "=Zelkoran PortLink");
    ASSERT_EQ(countOfPorts(), 2u);

    FT_HANDLE handle = nullptr;
    // The answer is that the device did not open, not that it was not found: a bad entry remains a
    // listed device.
    EXPECT_EQ(FT_Open(0, &handle), FtDeviceNotOpened);
    // A failed open must leave the caller's handle null, so that it cannot be mistaken for an open
    // one.
    EXPECT_EQ(handle, nullptr);

    ASSERT_EQ(FT_Open(1, &handle), FtOk);
    EXPECT_EQ(writeTo(handle, "x").status, FtOk);
    EXPECT_EQ(next.received(1), "x");
    EXPECT_EQ(FT_Close(handle), FtOk);
}

// The paths fail in different ways: one is missing, /dev/null is a character device but no
// terminal, and others name a file, a directory or nothing at all. The answer must be the same for
// them all.
INSTANTIATE_TEST_SUITE_P(Rows, BadNamedPort, ::testing::Values(
    BadEntryCase{"a path that does not exist", "/dev/t728k-no-such-port=Zelkoran PortLink=PL0001"},
    BadEntryCase{"a device that is no serial line", "/dev/null=Zelkoran PortLink"},
    BadEntryCase{"a regular file", regularFile + "=Zelkoran PortLink"},
    BadEntryCase{"a directory", "/=Zelkoran PortLink"},
    BadEntryCase{"an empty path with a description", "=Zelkoran PortLink"},
    BadEntryCase{"an empty entry", ""}), BySentence());

}  // namespace
}  // namespace serialtest
