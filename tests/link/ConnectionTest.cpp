// Connecting, disconnecting and releasing the adapter.
#include "link/DriverTable.h"
#include "tests/support/RowName.h"
#include "tests/support/SessionFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using sim::Op;

// Drives a session on a simulated adapter through connecting, a failing write, disconnecting and
// closing on exit, and checks the driver calls, flags and status text that result. The sim side
// records the driver calls and fails chosen ones, while the reporter keeps what the session shows.
// ConnectDisconnect is a toggle, so the number of earlier calls decides whether a further one
// opens or closes. Table rows bring the session into a state first, and the test then performs the
// one step it judges.
class Connection : public SessionOnSimulatedAdapter {};

// One driver call as the simulation should have recorded it. The handle is left out because it is
// known only once the device is open, so the test compares it separately.
struct Expected {
    Op op;
    std::vector<uint64_t> args;
};

// Two listing calls, the count and then the descriptions, come before device 0 is opened and
// configured. connectCases copies this list while the program starts, so it must stay defined
// above that table: objects of one source file are initialised in the order of their definitions.
const std::vector<Expected> ListedOpenedAndConfigured = {
    {Op::ListDevices, {0x80000000}},
    {Op::ListDevices, {0x20000002}},
    {Op::Open, {0}},
    {Op::ResetDevice, {}},
    {Op::SetTimeouts, {2000, 2000}},
    {Op::SetBaudRate, {19200}},
    {Op::SetDataCharacteristics, {8, 0, 0}},
    {Op::SetFlowControl, {0, 0, 0}},
};

// Takes the list by value, so the shared sequence keeps its eight calls and the caller gets a copy
// with nine.
std::vector<Expected> followedBy(std::vector<Expected> calls, const Expected& last)
{
    calls.push_back(last);
    return calls;
}

struct ConnectCase {
    const char* given;
    bool setsLatencyTimer;  // the driver library has FT_SetLatencyTimer
    std::vector<Expected> expected;
};

// The latency timer must be the very last call, and a driver without the function must see the
// same eight calls before it and no ninth.
const ConnectCase connectCases[] = {
    {"a driver without FT_SetLatencyTimer", false, ListedOpenedAndConfigured},
    {"a driver with FT_SetLatencyTimer", true,
     followedBy(ListedOpenedAndConfigured, {Op::SetLatencyTimer, {2}})},
};

// The simulated adapter's driver, without FT_SetLatencyTimer where the case says so.
class ConnectSequence : public SessionOnSimulatedAdapter, public ::testing::WithParamInterface<ConnectCase> {
protected:
    // Changes a copy of the driver table, so `installed` still holds the full one for TearDown.
    void SetUp() override
    {
        SessionOnSimulatedAdapter::SetUp();
        DriverTable table = installed;
        // A null entry is how the table says that the driver library lacks this function.
        if (!GetParam().setsLatencyTimer)
            table.FT_SetLatencyTimer = nullptr;
        useDriver(table);
    }
    // Puts back the table the test began with, so that the missing function does not reach tests
    // that run later.
    void TearDown() override { useDriver(installed); }

    // Copied while the fixture is constructed, which is before SetUp changes the driver.
    const DriverTable installed = usbDriver();
};

TEST_P(ConnectSequence, CountsListsAndConfiguresDeviceZeroForTheBootLoaderInThisOrder)
{
    // Fills the buffer with a value other than zero, so that a cleared byte can be told from an
    // untouched one at the border between 199 and 200.
    std::memset(session.TxBuffer, 0xAA, sizeof session.TxBuffer);

    session.ConnectDisconnect();

    const std::vector<Expected>& expected = GetParam().expected;
    const auto& calls = sim::calls();
    // Runs to the longer of the two lengths, so that a missing or extra call fails at its own
    // index. With eight calls recorded and nine expected, i = 8 stops at "missing call 8" before
    // calls[8] is read.
    for (std::size_t i = 0; i < std::max(calls.size(), expected.size()); ++i) {
        ASSERT_LT(i, calls.size()) << "missing call " << i;
        ASSERT_LT(i, expected.size()) << "extra call " << sim::describe(calls[i]);
        SCOPED_TRACE(sim::describe(calls[i]));
        EXPECT_EQ(calls[i].op, expected[i].op);
        EXPECT_EQ(calls[i].args, expected[i].args);
        // The two listing calls precede the open and have no handle to compare. From the open at
        // index 2 onwards, each call must carry the session's handle.
        if (i >= 2) {
            EXPECT_EQ(calls[i].handle, session.DeviceHandle);
        }
    }
    EXPECT_NE(session.DeviceHandle, nullptr);
    EXPECT_EQ(session.Connected, 1);
    EXPECT_EQ(session.DevicePresent, 1);
    EXPECT_EQ(reporter.status.text, "Zelkoran PortLink");
    // Each attempt clears the first 200 bytes of the transmit buffer, no more.
    EXPECT_EQ(session.TxBuffer[0], 0);
    EXPECT_EQ(session.TxBuffer[199], 0);
    EXPECT_EQ(session.TxBuffer[200], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Connection, ConnectSequence, ::testing::ValuesIn(connectCases), RowName{});

// One row of the link's transitions: the adapter's state, what happened before
// the toggle, and what the flags, status field and driver show after it.
struct Transition {
    const char* given;
    std::vector<std::string> devices;
    std::function<void(Session&)> before;  // may be empty
    std::function<void()> faults;          // may be empty
    uint8_t connected;
    // 0 only in the rows where a listing call fails. It is 1 even with no device attached, as a
    // count of zero is still a listing that worked.
    uint8_t present;
    const char* text;  // the status field after the toggle; "typed" is the text before it
    int opens;         // FT_Open calls since reset
    int closes;        // FT_Close calls since reset
};

void connect(Session& session) { session.ConnectDisconnect(); }

// Leaves the session unconnected with its device still open: the write error ends the connection
// but does not close the handle. The next toggle or the exit has to release it.
void failWriteWhileConnected(Session& session)
{
    session.ConnectDisconnect();
    sim::failCall(Op::Write, 1, FtIoError);
    // Gives the write one byte to send, so that the failure set up above has a driver write to
    // meet.
    session.TxCount = 1;
    session.WriteToUsb();
}

// Failures are numbered per driver function, so listing call 1 is the count and call 2 the
// descriptions. A description must match exactly to be shown; any other device 0 is opened all the
// same and the text stays "typed". In the last row, `before` opens once and the toggle closes that
// device and opens again, which makes two opens and one close.
const Transition transitions[] = {
    {"the count fails", {"Zelkoran PortLink"}, {}, [] { sim::failCall(Op::ListDevices, 1, FtIoError); },
     0, 0, "NoDevice", 0, 0},
    {"the description listing fails", {"Zelkoran PortLink"}, {}, [] { sim::failCall(Op::ListDevices, 2, FtIoError); },
     0, 0, "NoDevice", 0, 0},
    {"the open fails after an accepted description", {"Zelkoran PortLink"}, {},
     [] { sim::failCall(Op::Open, 1, FtDeviceNotOpened); }, 0, 1, "NoOpenDvc", 1, 0},
    {"no device is attached", {}, {}, {}, 0, 1, "NoOpenDvc", 1, 0},
    {"a PortLink is attached", {"Zelkoran PortLink"}, {}, {}, 1, 1, "Zelkoran PortLink", 1, 0},
    {"a WireBridge is attached", {"Zelkoran WireBridge"}, {}, {}, 1, 1, "Zelkoran WireBridge", 1, 0},
    {"device 0 is in another letter case", {"zelkoran portlink"}, {}, {}, 1, 1, "typed", 1, 0},
    {"device 0 has a trailing blank", {"Zelkoran PortLink "}, {}, {}, 1, 1, "typed", 1, 0},
    {"device 0 is another product and device 1 a PortLink", {"USB Serial", "Zelkoran PortLink"}, {}, {},
     1, 1, "typed", 1, 0},
    {"the link is connected", {"Zelkoran PortLink"}, connect, {}, 0, 1, "typed", 1, 1},
    {"a write failed while connected: the old device is released before opening again", {"Zelkoran PortLink"},
     failWriteWhileConnected, {}, 1, 1, "Zelkoran PortLink", 2, 1},
};

class LinkTransition : public SessionOnSimulatedAdapter, public ::testing::WithParamInterface<Transition> {};

TEST_P(LinkTransition, FlagsTextAndDriverCalls)
{
    const Transition& row = GetParam();
    sim::setDevices(row.devices);
    // Calling an empty std::function throws, so rows without a preparation or a fault are passed
    // over.
    if (row.before)
        row.before(session);
    // Set after `before`, whose own connection writes the field. If "typed" is still there at the
    // end, the toggle left the text alone.
    reporter.status.text = "typed";
    // Comes last, so that a fault can hit only the toggle under test and not the preparation.
    if (row.faults)
        row.faults();

    session.ConnectDisconnect();

    EXPECT_EQ(session.Connected, row.connected);
    EXPECT_EQ(session.DevicePresent, row.present);
    EXPECT_EQ(reporter.status.text, row.text);
    EXPECT_EQ(callsOf(Op::Open).size(), std::size_t(row.opens));
    EXPECT_EQ(callsOf(Op::Close).size(), std::size_t(row.closes));
    // The connected flag doubles as the number of handles: one while connected, none otherwise. A
    // device left open by a failed step would show here.
    EXPECT_EQ(sim::openHandleCount(), std::size_t(row.connected));
}

INSTANTIATE_TEST_SUITE_P(Connection, LinkTransition, ::testing::ValuesIn(transitions), RowName{});

TEST_F(Connection, NeverChangesTheStatusColour)
{
    // Only the first count fails, so the three toggles go through a failed attempt, a connection
    // and a disconnection.
    sim::failCall(Op::ListDevices, 1, FtIoError);
    session.ConnectDisconnect();
    session.ConnectDisconnect();
    session.ConnectDisconnect();
    EXPECT_EQ(reporter.status.colour, std::nullopt);
    EXPECT_TRUE(reporter.cursor.empty());
    EXPECT_TRUE(reporter.messageBoxes.empty());
}

TEST_F(Connection, ListsFourDevicesWithTheLongestDescriptionsAndShowsDeviceZero)
{
    // Three neighbours with 80-character names must not spoil the text of device 0, which has to
    // match exactly to be shown.
    const std::string longName(80, 'x');
    sim::setDevices({"Zelkoran PortLink", longName, longName, longName});
    session.ConnectDisconnect();
    EXPECT_EQ(session.Connected, 1);
    EXPECT_EQ(reporter.status.text, "Zelkoran PortLink");
}

TEST_F(Connection, ReconnectingCountsListsAndOpensAfresh)
{
    session.ConnectDisconnect();
    FT_HANDLE first = session.DeviceHandle;
    session.ConnectDisconnect();
    // The third listing call is the count of the second connection.
    sim::failCall(Op::ListDevices, 3, FtIoError);
    session.ConnectDisconnect();
    EXPECT_EQ(session.DevicePresent, 0);
    // Another product takes the place of the first, so the text at the end can come only from a
    // new listing.
    sim::setDevices({"Zelkoran WireBridge"});
    session.ConnectDisconnect();
    EXPECT_EQ(session.DevicePresent, 1);
    EXPECT_EQ(session.Connected, 1);
    EXPECT_NE(session.DeviceHandle, first);
    EXPECT_EQ(reporter.status.text, "Zelkoran WireBridge");
}

struct Closing {
    const char* given;
    // Called without a check, so each row needs a function, even one that does nothing.
    std::function<void(Session&)> before;
    // FT_Close calls in all, those made by `before` included: in the "disconnected" row the one
    // close is the toggle's, and the exit adds none.
    std::size_t closes;
};

const Closing closings[] = {
    {"never connected", [](Session&) {}, 0},
    {"connected", connect, 1},
    {"disconnected", [](Session& s) { s.ConnectDisconnect(); s.ConnectDisconnect(); }, 1},
    {"left open by a write error", failWriteWhileConnected, 1},
};

class CloseOnExit : public SessionOnSimulatedAdapter, public ::testing::WithParamInterface<Closing> {};

TEST_P(CloseOnExit, ReleasesAnOpenDeviceExactlyOnceAndReportsNothing)
{
    GetParam().before(session);
    const std::size_t callsBefore = sim::calls().size();
    const std::size_t statusChanges = reporter.statusChanges.size();

    session.CloseUsbOnExit();
    // The second call must find nothing left to release; another FT_Close would raise the count
    // above the row's number.
    session.CloseUsbOnExit();

    EXPECT_EQ(callsOf(Op::Close).size(), GetParam().closes);
    EXPECT_EQ(sim::openHandleCount(), 0u);
    EXPECT_EQ(session.Connected, 0);
    EXPECT_EQ(reporter.statusChanges.size(), statusChanges);
    // Where no device was ever opened, the exit may not call the driver at all, not even to list.
    if (GetParam().closes == 0) {
        EXPECT_EQ(sim::calls().size(), callsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, CloseOnExit, ::testing::ValuesIn(closings), RowName{});

}  // namespace
