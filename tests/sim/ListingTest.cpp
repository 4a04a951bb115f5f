// The device listing: every device by description or serial number, the count
// alone, one device by index, and never a byte beyond the caller's slots.
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using simtest::caseName;

// A listed device: description and serial number ("" gives the default "SIM000n").
struct Listed {
    std::string description;
    std::string serialNumber;
};

// Position decides identity: entry i of the list becomes device i. Fields other than the two texts
// keep the defaults of sim::Device. The new list replaces the one set before, so a test may call
// this repeatedly without a reset.
void attach(const std::vector<Listed>& listed)
{
    std::vector<sim::Device> devices(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        devices[i].description = listed[i].description;
        devices[i].serialNumber = listed[i].serialNumber;
    }
    sim::setDevices(devices);
}

// Bytes after each caller buffer that the listing must leave alone.
constexpr std::size_t kGuardSize = 16;
// No text in the tables may begin with this character, because held() takes a leading '-' as the
// sign that nothing was written.
constexpr char kUntouched = '-';

// Caller buffers of FT_DESCRIPTION_SIZE bytes, each on its own allocation followed by
// guard bytes, all filled with kUntouched.
class Buffers {
public:
    explicit Buffers(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // One allocation per buffer gives each slot its own guard, so an overrun shows up
            // there instead of landing in the next slot's text.
            storage.push_back(std::make_unique<char[]>(FT_DESCRIPTION_SIZE + kGuardSize));
            std::memset(storage.back().get(), kUntouched, FT_DESCRIPTION_SIZE + kGuardSize);
        }
    }

    // Hands out a writable pointer that Buffers still owns. It stays valid while the Buffers
    // object lives, even if the vector grows, since only the unique_ptr moves.
    char* operator[](std::size_t i) const { return storage[i].get(); }

    // What buffer i holds: its text, or "-" when the listing left it alone.
    std::string held(std::size_t i) const
    {
        const char* buffer = storage[i].get();
        // The bounded length keeps the read inside the slot when no terminator was written. Such a
        // text comes back one character longer than kCut, so the comparison fails instead of
        // running into the guard bytes.
        return buffer[0] == kUntouched ? "-" : std::string(buffer, strnlen(buffer, FT_DESCRIPTION_SIZE));
    }

    bool guardsIntact() const
    {
        for (const auto& buffer : storage)
            for (std::size_t i = FT_DESCRIPTION_SIZE; i < FT_DESCRIPTION_SIZE + kGuardSize; ++i)
                if (buffer[i] != kUntouched)
                    return false;
        return true;
    }

private:
    std::vector<std::unique_ptr<char[]>> storage;
};

class Listing : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

// ---- Every device ----------------------------------------------------------

struct AllDevices {
    const char* what;
    uint32_t flags;
    std::vector<Listed> devices;
    std::size_t slots;                       // followed by the null pointer
    std::vector<std::string> expectedSlots;  // what each slot holds afterwards ("-" when untouched)
};

// Both strings must be defined above kAllDevices, which copies them during static initialisation
// in the order of this file. 70 characters are more than a slot holds, and kCut is what remains
// once the last byte of the slot goes to the terminator.
const std::string kLongest(70, 'x');
const std::string kCut(FT_DESCRIPTION_SIZE - 1, 'x');

// GoogleTest finds this overload through the row's type and prints the sentence when a case fails,
// instead of a dump of the struct.
void PrintTo(const AllDevices& row, std::ostream* os) { *os << row.what; }

// expectedSlots needs one entry per slot, because the test indexes it by slot number. With devices
// A, B and C and two slots the expected texts are "A" and "B", while the count must still be 3.
const AllDevices kAllDevices[] = {
    {"two descriptions fill two of three slots", FT_LIST_BY_DESCRIPTION_ALL,
     {{"Zelkoran PortLink", ""}, {"Other", ""}}, 3, {"Zelkoran PortLink", "Other", "-"}},
    {"three descriptions fill only the two slots there are", FT_LIST_BY_DESCRIPTION_ALL,
     {{"A", ""}, {"B", ""}, {"C", ""}}, 2, {"A", "B"}},
    {"no device leaves the slot alone", FT_LIST_BY_DESCRIPTION_ALL, {}, 1, {"-"}},
    {"a long description is cut to 63 characters", FT_LIST_BY_DESCRIPTION_ALL, {{kLongest, ""}}, 1, {kCut}},
    {"serial numbers fill the slots, SIM000n where none is set", FT_LIST_BY_SERIAL_NUMBER_ALL,
     {{"A", "PL0001"}, {"B", ""}}, 3, {"PL0001", "SIM0002", "-"}},
    {"three serial numbers fill only the two slots there are", FT_LIST_BY_SERIAL_NUMBER_ALL,
     {{"A", "X1"}, {"A", "X2"}, {"A", "X3"}}, 2, {"X1", "X2"}},
    {"a long serial number is cut to 63 characters", FT_LIST_BY_SERIAL_NUMBER_ALL, {{"A", kLongest}}, 1, {kCut}},
    {"no slot at all takes nothing", FT_LIST_BY_SERIAL_NUMBER_ALL, {{"A", ""}}, 0, {}},
};

class EveryDevice : public Listing, public ::testing::WithParamInterface<AllDevices> {};

TEST_P(EveryDevice, FillsTheSlotsItHasAndCountsEveryDevice)
{
    const AllDevices& row = GetParam();
    attach(row.devices);
    const Buffers buffers(row.slots);
    std::vector<char*> slots;
    for (std::size_t i = 0; i < row.slots; ++i)
        slots.push_back(buffers[i]);
    // The call takes no slot count, so this null pointer is what tells it where the array ends.
    // With zero slots the array consists of the null pointer alone.
    slots.push_back(nullptr);
    // No row attaches 99 devices, so a call that never stores the count cannot pass by chance.
    uint32_t count = 99;

    ASSERT_EQ(FT_ListDevices(slots.data(), &count, row.flags), FtOk);
    EXPECT_EQ(count, row.devices.size());
    for (std::size_t i = 0; i < row.slots; ++i)
        EXPECT_EQ(buffers.held(i), row.expectedSlots[i]) << "slot " << i;
    EXPECT_TRUE(buffers.guardsIntact()) << "written beyond a slot";
}

// caseName drops the punctuation and joins the words, because test names allow neither: "a long
// serial number is cut to 63 characters" becomes ALongSerialNumberIsCutTo63Characters. Two rows of
// one table must not yield the same name.
INSTANTIATE_TEST_SUITE_P(Listings, EveryDevice, ::testing::ValuesIn(kAllDevices),
                         [](const auto& info) { return caseName(info.param.what); });

// ---- The count alone -------------------------------------------------------

TEST_F(Listing, CountsTheAttachedDevicesAndTouchesNothingElse)
{
    // Zero comes first to show that an empty list still succeeds and stores a count. The later
    // rounds build on the fact that attach() replaces the devices.
    for (std::size_t attached : {0u, 1u, 3u, 9u}) {
        attach(std::vector<Listed>(attached, {"Zelkoran PortLink", ""}));
        uint32_t count = 99;
        uint32_t untouched = 77;
        // In this mode the first argument receives the count. The second is a valid pointer
        // holding 77, so a stray write through it would be seen.
        ASSERT_EQ(FT_ListDevices(&count, &untouched, FT_LIST_NUMBER_ONLY), FtOk);
        EXPECT_EQ(count, attached);
        EXPECT_EQ(untouched, 77u);
    }
}

// ---- One device by index ---------------------------------------------------

struct ByIndex {
    const char* what;
    uint32_t flags;
    // Has the width of a pointer because the test passes it as one, which also allows UINTPTR_MAX
    // as an index.
    uintptr_t index;
    FT_STATUS status;
    std::string expected;  // what the buffer holds afterwards ("-" when untouched)
};

void PrintTo(const ByIndex& row, std::ostream* os) { *os << row.what; }

// Every row runs against the two devices attached in the test below. Device 1 has no serial number
// of its own, so it gets SIM0002, its index plus one. Index 2 is therefore the first that must
// fail.
const ByIndex kByIndex[] = {
    {"device 0 by description", FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, 0, FtOk, "Zelkoran PortLink"},
    {"device 1 by description", FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, 1, FtOk, "Zelkoran WireBridge"},
    {"device 0 by its serial number", FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, 0, FtOk, "PL0001"},
    {"device 1 by its default serial number", FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, 1, FtOk, "SIM0002"},
    {"the index after the last device is not found", FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, 2, FtDeviceNotFound, "-"},
    {"a huge index is not found", FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, UINTPTR_MAX, FtDeviceNotFound, "-"},
};

class OneDevice : public Listing, public ::testing::WithParamInterface<ByIndex> {};

TEST_P(OneDevice, FillsOneBufferWithThatDevicesText)
{
    const ByIndex& row = GetParam();
    attach({{"Zelkoran PortLink", "PL0001"}, {"Zelkoran WireBridge", ""}});
    const Buffers buffer(1);
    // The first argument is the index itself cast to a pointer, not the address of a variable
    // holding it.
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(row.index), buffer[0], row.flags), row.status);
    EXPECT_EQ(buffer.held(0), row.expected);
    EXPECT_TRUE(buffer.guardsIntact()) << "written beyond the buffer";
}

INSTANTIATE_TEST_SUITE_P(Listings, OneDevice, ::testing::ValuesIn(kByIndex),
                         [](const auto& info) { return caseName(info.param.what); });

// ---- Refused requests ------------------------------------------------------

struct Refused {
    const char* what;
    uint32_t flags;
    bool withArguments;  // false: both pointers null
    FT_STATUS status;
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.what; }

// Each row has one reason to be refused: the FtNotSupported rows pass usable pointers with a bad
// flag combination, and the FtInvalidArgument rows pass good flags with null pointers.
const Refused kRefused[] = {
    {"no flag", 0, true, FtNotSupported},
    {"every device without saying what to list", FT_LIST_ALL, true, FtNotSupported},
    {"one device without saying what to list", FT_LIST_BY_INDEX, true, FtNotSupported},
    {"a text without saying which devices", FT_OPEN_BY_DESCRIPTION, true, FtNotSupported},
    {"the count with a text", FT_LIST_NUMBER_ONLY | FT_OPEN_BY_DESCRIPTION, true, FtNotSupported},
    {"both texts at once", FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_SERIAL_NUMBER, true, FtNotSupported},
    {"every device and one by index at once", FT_LIST_ALL | FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, true,
     FtNotSupported},
    {"the count into nothing", FT_LIST_NUMBER_ONLY, false, FtInvalidArgument},
    {"every description into nothing", FT_LIST_BY_DESCRIPTION_ALL, false, FtInvalidArgument},
    {"one serial number into nothing", FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, false, FtInvalidArgument},
};

class RefusedListing : public Listing, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedListing, WritesNothing)
{
    const Refused& row = GetParam();
    const Buffers buffers(2);
    // Shaped like a proper slot array, so a request wrongly taken for a full listing would write
    // into buffer 0 and be noticed.
    char* slots[] = {buffers[0], nullptr};
    void* first = row.withArguments ? slots : nullptr;
    void* second = row.withArguments ? buffers[1] : nullptr;
    EXPECT_EQ(FT_ListDevices(first, second, row.flags), row.status);
    EXPECT_EQ(buffers.held(0), "-");
    EXPECT_EQ(buffers.held(1), "-");
    // A count stored through the first argument would overwrite this pointer rather than the
    // buffer's text, so the pointer is compared as well.
    EXPECT_EQ(slots[0], buffers[0]);
}

INSTANTIATE_TEST_SUITE_P(Listings, RefusedListing, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return caseName(info.param.what); });

}  // namespace
