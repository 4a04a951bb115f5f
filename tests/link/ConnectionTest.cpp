// Connecting, disconnecting and releasing the adapter.
#include "platform/widgets/TStaticText.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/RowName.h"

#include <functional>

namespace {

using sim::Op;

class Connection : public WindowOnSimulatedAdapter {};

TEST_F(Connection, ConfiguresDeviceZeroForTheBootLoaderInThisOrder)
{
    std::memset(TxBuffer, 0xAA, sizeof TxBuffer);

    form->ConnectDisconnect();

    struct Expected {
        Op op;
        std::vector<uint64_t> args;
    };
    const std::vector<Expected> expected = {
        {Op::ListDevices, {0x20000002}},
        {Op::Open, {0}},
        {Op::ResetDevice, {}},
        {Op::SetTimeouts, {2000, 2000}},
        {Op::SetBaudRate, {19200}},
        {Op::SetDataCharacteristics, {8, 0, 0}},
        {Op::SetFlowControl, {0, 0, 0}},
    };
    const auto& calls = sim::calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(sim::describe(calls[i]));
        EXPECT_EQ(calls[i].op, expected[i].op);
        EXPECT_EQ(calls[i].args, expected[i].args);
        if (i >= 1) {
            EXPECT_EQ(calls[i].handle, DeviceHandle);
        }
    }
    EXPECT_NE(DeviceHandle, nullptr);
    EXPECT_EQ(Connected, 1);
    EXPECT_EQ(DevicePresent, 1);
    EXPECT_EQ(form->StaticText2->text(), " Disconnect");
    EXPECT_EQ(statusText(), "Zelkoran PortLink");
    // Each attempt clears the first 200 bytes of the transmit buffer, no more.
    EXPECT_EQ(TxBuffer[0], 0);
    EXPECT_EQ(TxBuffer[199], 0);
    EXPECT_EQ(TxBuffer[200], 0xAA);
}

// One row of the link's transitions: the adapter's state, what happened before
// the toggle click, and what the flags, caption, status field and driver show after it.
struct Transition {
    const char* given;
    std::vector<std::string> devices;
    std::function<void(Tmainform&)> before;  // may be empty
    std::function<void()> faults;            // may be empty
    uint8_t connected;
    uint8_t present;
    const char* caption;
    const char* text;  // the status field after the click; "typed" is the text before it
    int opens;         // FT_Open calls since reset
    int closes;        // FT_Close calls since reset
};

void connect(Tmainform& form) { form.ConnectDisconnect(); }

void failWriteWhileConnected(Tmainform& form)
{
    form.ConnectDisconnect();
    sim::failCall(Op::Write, 1, FtIoError);
    TxCount = 1;
    form.WriteToUsb();
    form.Edit1->setText("typed");
}

const Transition transitions[] = {
    {"the listing fails", {"Zelkoran PortLink"}, {}, [] { sim::failCall(Op::ListDevices, 1, FtIoError); },
     0, 0, "   Connect", "NoDevice", 0, 0},
    {"the open fails after an accepted description", {"Zelkoran PortLink"}, {},
     [] { sim::failCall(Op::Open, 1, FtDeviceNotOpened); }, 0, 1, "   Connect", "NoOpenDvc", 1, 0},
    {"no device is attached", {}, {}, {}, 0, 1, "   Connect", "NoOpenDvc", 1, 0},
    {"a PortLink is attached", {"Zelkoran PortLink"}, {}, {}, 1, 1, " Disconnect", "Zelkoran PortLink", 1, 0},
    {"a WireBridge is attached", {"Zelkoran WireBridge"}, {}, {}, 1, 1, " Disconnect", "Zelkoran WireBridge", 1, 0},
    {"device 0 is in another letter case", {"zelkoran portlink"}, {}, {}, 1, 1, " Disconnect", "typed", 1, 0},
    {"device 0 has a trailing blank", {"Zelkoran PortLink "}, {}, {}, 1, 1, " Disconnect", "typed", 1, 0},
    {"device 0 is another product and device 1 a PortLink", {"USB Serial", "Zelkoran PortLink"}, {}, {},
     1, 1, " Disconnect", "typed", 1, 0},
    {"the link is connected", {"Zelkoran PortLink"}, connect, {}, 0, 1, "   Connect", "typed", 1, 1},
    {"a write failed while connected: the old device is released before opening again", {"Zelkoran PortLink"},
     failWriteWhileConnected, {}, 1, 1, " Disconnect", "Zelkoran PortLink", 2, 1},
};

class LinkTransition : public WindowOnSimulatedAdapter, public ::testing::WithParamInterface<Transition> {};

TEST_P(LinkTransition, FlagsCaptionTextAndDriverCalls)
{
    const Transition& row = GetParam();
    sim::setDevices(row.devices);
    if (row.before)
        row.before(*form);
    form->Edit1->setText("typed");
    if (row.faults)
        row.faults();

    form->StaticText2Click(form->StaticText2);

    EXPECT_EQ(Connected, row.connected);
    EXPECT_EQ(DevicePresent, row.present);
    EXPECT_EQ(form->StaticText2->text(), row.caption);
    EXPECT_EQ(statusText(), row.text);
    EXPECT_EQ(callsOf(Op::Open).size(), std::size_t(row.opens));
    EXPECT_EQ(callsOf(Op::Close).size(), std::size_t(row.closes));
    EXPECT_EQ(sim::openHandleCount(), std::size_t(row.connected));
}

INSTANTIATE_TEST_SUITE_P(Connection, LinkTransition, ::testing::ValuesIn(transitions),
                         RowName{});

TEST_F(Connection, NeverChangesTheStatusColour)
{
    form->Edit1->setText("typed");
    const QColor before = statusColour();
    sim::failCall(Op::ListDevices, 1, FtIoError);
    form->ConnectDisconnect();
    form->ConnectDisconnect();
    form->ConnectDisconnect();
    EXPECT_EQ(statusColour(), before);
}

TEST_F(Connection, ListingNeverWritesBeyondTheTwoDescriptionSlots)
{
    // Four devices with the longest descriptions: only two slots exist.
    const std::string longName(80, 'x');
    sim::setDevices({"Zelkoran PortLink", longName, longName, longName});
    form->ConnectDisconnect();
    EXPECT_EQ(Connected, 1);
    EXPECT_EQ(statusText(), "Zelkoran PortLink");
}

TEST_F(Connection, ReconnectingListsAndOpensAfresh)
{
    form->ConnectDisconnect();
    FT_HANDLE first = DeviceHandle;
    form->ConnectDisconnect();
    sim::failCall(Op::ListDevices, 2, FtIoError);
    form->ConnectDisconnect();
    EXPECT_EQ(DevicePresent, 0);
    sim::setDevices({"Zelkoran WireBridge"});
    form->ConnectDisconnect();
    EXPECT_EQ(DevicePresent, 1);
    EXPECT_EQ(Connected, 1);
    EXPECT_NE(DeviceHandle, first);
    EXPECT_EQ(statusText(), "Zelkoran WireBridge");
}

struct Closing {
    const char* given;
    std::function<void(Tmainform&)> before;
    std::size_t closes;
};

const Closing closings[] = {
    {"never connected", [](Tmainform&) {}, 0},
    {"connected", connect, 1},
    {"disconnected", [](Tmainform& f) { f.ConnectDisconnect(); f.ConnectDisconnect(); }, 1},
    {"left open by a write error", failWriteWhileConnected, 1},
};

class CloseOnExit : public WindowOnSimulatedAdapter, public ::testing::WithParamInterface<Closing> {};

TEST_P(CloseOnExit, ReleasesAnOpenDeviceExactlyOnceAndTouchesNothingElse)
{
    GetParam().before(*form);
    const std::size_t callsBefore = sim::calls().size();
    const QString caption = form->StaticText2->text();
    const QString text = statusText();

    form->CloseUsbOnExit();
    form->CloseUsbOnExit();

    EXPECT_EQ(callsOf(Op::Close).size(), GetParam().closes);
    EXPECT_EQ(sim::openHandleCount(), 0u);
    EXPECT_EQ(Connected, 0);
    EXPECT_EQ(form->StaticText2->text(), caption);
    EXPECT_EQ(statusText(), text);
    if (GetParam().closes == 0) {
        EXPECT_EQ(sim::calls().size(), callsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, CloseOnExit, ::testing::ValuesIn(closings),
                         RowName{});

}  // namespace
