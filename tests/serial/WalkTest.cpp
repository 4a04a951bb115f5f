// One listing, one walk: a count walks the adapters afresh, and the calls that
// follow it take that walk; an open by location or serial number still opens the
// adapter as it is now, whatever changed since the walk.
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <array>
#include <mutex>

namespace serialtest {
namespace {

// Adapters the test changes between driver calls; counts how often the driver asks.
class ChangingPorts {
public:
    explicit ChangingPorts(std::vector<Port> adapters) : adapters(std::move(adapters))
    {
        ::unsetenv(serialdriver::namedPortsVariable);
        serialdriver::setPortSource([this] {
            const std::lock_guard lock(mutex);
            ++asked;
            return this->adapters;
        });
    }
    ~ChangingPorts() { serialdriver::setPortSource({}); }
    ChangingPorts(const ChangingPorts&) = delete;
    ChangingPorts& operator=(const ChangingPorts&) = delete;

    void change(std::vector<Port> now)
    {
        const std::lock_guard lock(mutex);
        adapters = std::move(now);
    }
    int timesAsked()
    {
        const std::lock_guard lock(mutex);
        return asked;
    }

private:
    std::mutex mutex;
    std::vector<Port> adapters;
    int asked = 0;
};

uint32_t count()
{
    uint32_t devices = 0;
    EXPECT_EQ(FT_ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY), FtOk);
    return devices;
}

void* byIndex(uintptr_t index) { return reinterpret_cast<void*>(index); }

TEST(OneListing, AsksForTheAdaptersOnceForTheCountAndEveryCallAfterIt)
{
    ChangingPorts ports({{"/dev/null", "Zelkoran PortLink", "PL0001", 0x11}, {"/dev/null", "Zelkoran WireBridge", "WB0002", 0x12}});

    ASSERT_EQ(count(), 2u);
    for (uintptr_t index = 0; index < 2; ++index) {
        char text[FT_DESCRIPTION_SIZE];
        uint32_t location = 0;
        EXPECT_EQ(FT_ListDevices(byIndex(index), text, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FtOk);
        EXPECT_EQ(FT_ListDevices(byIndex(index), text, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FtOk);
        EXPECT_EQ(FT_ListDevices(byIndex(index), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION), FtOk);
    }

    EXPECT_EQ(ports.timesAsked(), 1);
}

TEST(OneListing, ListsTheDevicesItCountedAndTheNextCountListsThemAnew)
{
    ChangingPorts ports({{"/dev/null", "Zelkoran PortLink", "PL0001", 0x11}, {"/dev/null", "Zelkoran WireBridge", "WB0002", 0x12}});
    ASSERT_EQ(count(), 2u);
    ports.change({{"/dev/null", "Zelkoran PortLink", "PL0001", 0x11}});

    char serial[FT_DESCRIPTION_SIZE] = {};
    EXPECT_EQ(FT_ListDevices(byIndex(1), serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FtOk);
    EXPECT_STREQ(serial, "WB0002");

    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(FT_ListDevices(byIndex(1), serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FtDeviceNotFound);
}

// What is on the three lines after the listing: the pty's number, serial number and location.
struct Plugged {
    int line;
    const char* serial;
    uint32_t location;
};

struct OpenCase {
    const char* sentence;
    std::vector<Plugged> since;  // what is plugged in when the open comes
    const char* serial;          // opened by this serial number, or by `location` where null
    uint32_t location;
    FT_STATUS status;
    int opened;  // the line that gets the byte written; -1 none
};

// At the count, PL0001 is on line 0 (port 0x11), WB0002 on line 1 (port 0x12).
const std::vector<Plugged> AtTheCount = {{0, "PL0001", 0x11}, {1, "WB0002", 0x12}};

class OpeningAfterTheCount : public ::testing::TestWithParam<OpenCase> {
protected:
    std::vector<Port> portsOf(const std::vector<Plugged>& plugged) const
    {
        std::vector<Port> ports;
        ports.reserve(plugged.size());
        for (const Plugged& adapter : plugged)
            ports.push_back({lines[adapter.line].node(), "Zelkoran PortLink", adapter.serial, adapter.location});
        return ports;
    }

    std::array<PtyPort, 3> lines;
};

TEST_P(OpeningAfterTheCount, OpensTheAdapterWhereItIsNow)
{
    const OpenCase& row = GetParam();
    ChangingPorts ports(portsOf(AtTheCount));
    ASSERT_EQ(count(), 2u);
    ports.change(portsOf(row.since));

    FT_HANDLE handle = nullptr;
    const FT_STATUS status = row.serial ? FT_OpenEx(const_cast<char*>(row.serial), FT_OPEN_BY_SERIAL_NUMBER, &handle)
                                        : FT_OpenEx(byIndex(row.location), FT_OPEN_BY_LOCATION, &handle);
    ASSERT_EQ(status, row.status);
    if (status == FtOk) {
        EXPECT_EQ(writeTo(handle, "x").status, FtOk);
        EXPECT_EQ(FT_Close(handle), FtOk);
    }
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(lines[line].received(1, line == row.opened ? promptBound : 0ms), line == row.opened ? "x" : "")
            << "line " << line;
}

INSTANTIATE_TEST_SUITE_P(Rows, OpeningAfterTheCount, ::testing::Values(
    OpenCase{"nothing changed", AtTheCount, "WB0002", 0, FtOk, 1},
    OpenCase{"the adapter moved to another port and line", {{0, "PL0001", 0x11}, {2, "WB0002", 0x13}}, "WB0002", 0, FtOk, 2},
    OpenCase{"another adapter took its line and port, by serial number", {{0, "PL0001", 0x11}, {1, "WB0009", 0x12}},
             "WB0002", 0, FtDeviceNotFound, -1},
    OpenCase{"another adapter took its line and port, by the port", {{0, "PL0001", 0x11}, {1, "WB0009", 0x12}},
             nullptr, 0x12, FtOk, 1},
    OpenCase{"another adapter took its line, on another port", {{0, "PL0001", 0x11}, {1, "WB0009", 0x14}},
             nullptr, 0x12, FtDeviceNotFound, -1},
    OpenCase{"the adapter is gone", {{0, "PL0001", 0x11}}, "WB0002", 0, FtDeviceNotFound, -1}), BySentence());

TEST(OpeningAfterTheCount, LooksAtTheOnePortItOpensWithoutAskingForEveryAdapterAgain)
{
    PtyPort line;
    ChangingPorts ports({{line.node(), "Zelkoran PortLink", "PL0001", 0x11}});
    ASSERT_EQ(count(), 1u);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(const_cast<char*>("PL0001"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FtOk);
    EXPECT_EQ(FT_Close(handle), FtOk);
    // Here the tests' source stands for udev in both: the walk and the look at the one port.
    EXPECT_EQ(ports.timesAsked(), 2);
}

}  // namespace
}  // namespace serialtest
