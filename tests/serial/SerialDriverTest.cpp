// The serial driver library against real pseudo-terminals, which the listing
// names in place of USB adapters.
#include "link/UsbDriver.h"
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <dlfcn.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

// The settings the driver last asked of a line. A pty forces 8 bits without parity
// whatever it is asked, so word length and parity are checked here instead.
termios lastRequestedLine{};

// Stands in for the C library's tcsetattr: notes the request, then passes it on.
extern "C" int tcsetattr(int fd, int action, const termios* settings)
{
    using Tcsetattr = int (*)(int, int, const termios*);
    // RTLD_NEXT looks past this definition to the next one in load order, so the call reaches the
    // C library instead of recursing into itself. Being static, the lookup happens once.
    static const auto forward = reinterpret_cast<Tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
    // Noted before the call is passed on, so the record holds what was asked even when the line
    // changes or refuses it.
    lastRequestedLine = *settings;
    return forward(fd, action, settings);
}

namespace serialtest {
namespace {

// ---- Opening ---------------------------------------------------------------------

TEST(Open, OpensTheNthPortOfTheListing)
{
    PtyPort first, second;
    // The order of this list gives the device numbers: `first` is 0 and `second` is 1, so opening
    // 1 must reach `second`.
    ListedPorts listed({{first.node(), "first"}, {second.node(), "second"}});
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(1, &handle), FtOk);

    EXPECT_EQ(writeTo(handle, "x").status, FtOk);
    EXPECT_EQ(second.received(1), "x");
    EXPECT_EQ(first.received(1, 0ms), "");
    FT_Close(handle);
}

struct RefusedOpenCase {
    const char* sentence;
    int deviceNumber;
    std::string node;
};

class RefusedOpen : public ::testing::TestWithParam<RefusedOpenCase> {};

TEST_P(RefusedOpen, GivesNoHandle)
{
    // With one port listed, 0 is the only valid device number; the rows with -1 and 1 lie just
    // outside it on either side.
    ListedPorts listed(std::vector<Port>{{GetParam().node, "Zelkoran PortLink"}});
    FT_HANDLE handle = nullptr;
    EXPECT_NE(FT_Open(GetParam().deviceNumber, &handle), FtOk);
    // The handle was null going in, so a failed open must leave nothing there that a caller could
    // take for an open port.
    EXPECT_EQ(handle, nullptr);
}

// The first two rows fail on the number. The last two use the valid number 0, so the node itself
// has to cause the refusal: /dev/null can be opened, but it is no terminal and rejects terminal
// calls.
INSTANTIATE_TEST_SUITE_P(Rows, RefusedOpen, ::testing::Values(
    RefusedOpenCase{"a negative device number", -1, "/dev/null"},
    RefusedOpenCase{"a device number beyond the listing", 1, "/dev/null"},
    RefusedOpenCase{"a node that does not exist", 0, "/dev/t728k-no-such-port"},
    RefusedOpenCase{"a node that is no serial line", 0, "/dev/null"}), BySentence());

// ---- An open port ----------------------------------------------------------------

// A pty listed as device 0 and opened through the driver.
class OpenPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Open(0, &handle), FtOk); }
    // The status is ignored because some tests have already closed the handle by then.
    void TearDown() override { FT_Close(handle); }

    // Both timeouts go to the driver in one call, so giving only `read` also sets the write
    // timeout to zero.
    void setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write = 0ms)
    {
        ASSERT_EQ(FT_SetTimeouts(handle, static_cast<uint32_t>(read.count()), static_cast<uint32_t>(write.count())), FtOk);
    }

    // Declaration order matters: `listed` takes its node from `pty`, so `pty` must be built first,
    // and it is destroyed last. SetUp opens the port only once both exist.
    PtyPort pty;
    ListedPorts listed{std::vector<Port>{{pty.node(), "Zelkoran PortLink"}}};
    FT_HANDLE handle = nullptr;
};

TEST_F(OpenPort, MakesTheLineRaw)
{
    // Terminal settings belong to the line, not to a descriptor, so the test's own slave
    // descriptor shows what the driver set through its own.
    const termios line = pty.settings();
    // ICANON would hold input back until a line end, ECHO would send received bytes back to the
    // device, and ISIG would turn some byte values into signals.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // OPOST would let the terminal rewrite output, for example by adding a carriage return to a
    // newline.
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
}

TEST_F(OpenPort, ASecondOpenOfTheSamePortIsRefusedUntilItIsClosed)
{
    FT_HANDLE second = nullptr;
    EXPECT_NE(FT_Open(0, &second), FtOk);

    ASSERT_EQ(FT_Close(handle), FtOk);
    // Reopening into `handle` lets TearDown close the new port; the write that follows shows that
    // this handle works.
    ASSERT_EQ(FT_Open(0, &handle), FtOk);
    EXPECT_EQ(writeTo(handle, "x").status, FtOk);
    EXPECT_EQ(pty.received(1), "x");
}

// ---- Line settings ---------------------------------------------------------------

struct LineCase {
    const char* sentence;
    uint32_t baudRate;
    // Codes as the driver takes them, not plain counts: stop bits 0 means one and 2 means two;
    // parity 0 is none, 1 odd and 2 even.
    uint8_t wordLength, stopBits, parity;
    uint16_t flowControl;
    speed_t speed;
    tcflag_t flags;  // the expected CSIZE, CSTOPB, PARENB, PARODD and CRTSCTS bits
};

// OpenPort is already a gtest Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class LineSettings : public OpenPort, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettings, ReachTheLine)
{
    const LineCase& row = GetParam();
    ASSERT_EQ(FT_SetBaudRate(handle, row.baudRate), FtOk);
    ASSERT_EQ(FT_SetDataCharacteristics(handle, row.wordLength, row.stopBits, row.parity), FtOk);
    // Copied now because any later tcsetattr call, such as one for flow control, overwrites the
    // record.
    const termios requested = lastRequestedLine;
    ASSERT_EQ(FT_SetFlowControl(handle, row.flowControl, 0, 0), FtOk);

    // Each expected flag is checked in one of two places. For CS8 | PARENB | PARODD | CRTSCTS, the
    // request must show CS8 and PARENB, while the line itself must show PARODD and CRTSCTS with
    // CSTOPB clear.
    constexpr tcflag_t forcedByPty = CSIZE | PARENB;
    constexpr tcflag_t keptByPty = CSTOPB | PARODD | CRTSCTS;
    const termios line = pty.settings();
    EXPECT_EQ(cfgetospeed(&line), row.speed);
    EXPECT_EQ(cfgetispeed(&line), row.speed);
    EXPECT_EQ(line.c_cflag & keptByPty, row.flags & keptByPty);
    EXPECT_EQ(requested.c_cflag & forcedByPty, row.flags & forcedByPty);
}

INSTANTIATE_TEST_SUITE_P(Rows, LineSettings, ::testing::Values(
    LineCase{"19200 baud, 8 bits, one stop bit, no parity, no flow control", 19200, 8, 0, 0, 0x0000, B19200, CS8},
    LineCase{"9600 baud, 7 bits, two stop bits, even parity", 9600, 7, 2, 2, 0x0000, B9600, CS7 | CSTOPB | PARENB},
    LineCase{"115200 baud, 8 bits, odd parity, RTS/CTS", 115200, 8, 0, 1, 0x0100, B115200, CS8 | PARENB | PARODD | CRTSCTS}), BySentence());

TEST_F(OpenPort, XonXoffFlowControlUsesTheGivenCharacters)
{
    ASSERT_EQ(FT_SetFlowControl(handle, 0x0400, 0x11, 0x13), FtOk);
    const termios line = pty.settings();
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), IXON | IXOFF);
    EXPECT_EQ(line.c_cc[VSTART], 0x11);
    EXPECT_EQ(line.c_cc[VSTOP], 0x13);
}

struct RefusedSettingCase {
    const char* sentence;
    // Takes the handle as an argument because the rows are built before any fixture has opened a
    // port.
    std::function<FT_STATUS(FT_HANDLE)> apply;
};

class RefusedSetting : public OpenPort, public ::testing::WithParamInterface<RefusedSettingCase> {};

TEST_P(RefusedSetting, FailsAndLeavesTheLineAsItWas)
{
    // Taken after SetUp, so the comparison is with the line as the open left it, not with the
    // pty's defaults.
    const termios before = pty.settings();
    EXPECT_NE(GetParam().apply(handle), FtOk);
    const termios after = pty.settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// Each row spoils one value and keeps the others acceptable, so the refusal can be traced to that
// value.
INSTANTIATE_TEST_SUITE_P(Rows, RefusedSetting, ::testing::Values(
    RefusedSettingCase{"a baud rate no line knows", [](FT_HANDLE h) { return FT_SetBaudRate(h, 12345); }},
    RefusedSettingCase{"six data bits", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 6, 0, 0); }},
    RefusedSettingCase{"stop bits code 1", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 8, 1, 0); }},
    RefusedSettingCase{"mark parity", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 8, 0, 3); }},
    RefusedSettingCase{"DTR/DSR flow control", [](FT_HANDLE h) { return FT_SetFlowControl(h, 0x0200, 0, 0); }}), BySentence());

// ---- Writing ---------------------------------------------------------------------

TEST_F(OpenPort, AWritePutsEveryByteOnTheLine)
{
    setTimeouts(shortTimeout, shortTimeout);
    const Transfer write = writeTo(handle, "MyBoot");
    EXPECT_EQ(write.status, FtOk);
    EXPECT_EQ(write.bytes, "MyBoot");
    EXPECT_EQ(pty.received(6), "MyBoot");
}

TEST_F(OpenPort, AWriteTheLineCannotTakeStopsAtTheTimeoutWithTheCountWritten)
{
    setTimeouts(shortTimeout, shortTimeout);
    // 1 << 20 is 1,048,576 bytes. How much a pty buffers is not fixed, so the checks below only
    // ask for more than none and less than all.
    const std::string flood(1 << 20, 'a');  // far more than a pty buffers while nobody reads
    const Transfer write = writeTo(handle, flood);
    EXPECT_EQ(write.status, FtOk);
    EXPECT_GT(write.bytes.size(), 0u);
    EXPECT_LT(write.bytes.size(), flood.size());
    // The two time bounds work together: the write must keep trying for its whole timeout, yet
    // must not block on a line nobody drains.
    EXPECT_GE(write.took, shortTimeout);
    EXPECT_LT(write.took, promptBound);
}

// ---- Reading ---------------------------------------------------------------------

struct ReadCase {
    const char* sentence;
    std::string reply;
    uint32_t wanted;
    std::string read;
    bool waitsOutTheTimeout;
};

class Reading : public OpenPort, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, ReturnsWhatArrivedWithinTheTimeout)
{
    const ReadCase& row = GetParam();
    setTimeouts(shortTimeout);
    // With nothing to send, sendPending would wait for input that never comes and fail the test at
    // its own bound.
    if (!row.reply.empty())
        pty.sendPending(row.reply);

    const Transfer read = readFrom(handle, row.wanted);
    EXPECT_EQ(read.status, FtOk);
    EXPECT_EQ(read.bytes, row.read);
    if (row.waitsOutTheTimeout) {
        EXPECT_GE(read.took, shortTimeout);
    }
}

// A timeout is no error: with "T7" sent and 6 bytes wanted, the read waits, then returns those 2
// bytes with FtOk. With "OK!" sent and 1 wanted, it returns "O" at once.
INSTANTIATE_TEST_SUITE_P(Rows, Reading, ::testing::Values(
    ReadCase{"a complete reply is read in full", "T728K1", 6, "T728K1", false},
    ReadCase{"a longer reply leaves the rest for later", "OK!", 1, "O", false},
    ReadCase{"a short reply comes back once the timeout has passed", "T7", 6, "T7", true},
    ReadCase{"no reply gives nothing once the timeout has passed", "", 1, "", true}), BySentence());

TEST_F(OpenPort, AReadTakesTheRestOfTheReplyOnTheNextRead)
{
    setTimeouts(shortTimeout);
    pty.sendPending("OK!");
    EXPECT_EQ(readFrom(handle, 1).bytes, "O");
    EXPECT_EQ(readFrom(handle, 2).bytes, "K!");
}

TEST_F(OpenPort, AReadReturnsAsSoonAsTheLastPieceArrives)
{
    setTimeouts(longTimeout);
    // The six bytes come in two halves, so a read that returned after the first would give "T72".
    // The jthread joins when the test body ends, while `pty` still exists.
    std::jthread device([this] {
        std::this_thread::sleep_for(deviceDelay);
        pty.send("T72");
        std::this_thread::sleep_for(deviceDelay);
        pty.send("8K1");
    });
    const Transfer read = readFrom(handle, 6);
    EXPECT_EQ(read.status, FtOk);
    EXPECT_EQ(read.bytes, "T728K1");
    EXPECT_LT(read.took, promptBound);
}

TEST_F(OpenPort, BeforeTimeoutsAreSetAReadDoesNotWait)
{
    // No setTimeouts call comes first, so this read runs with whatever the open itself put in
    // place.
    const Transfer read = readFrom(handle, 1);
    EXPECT_EQ(read.status, FtOk);
    EXPECT_EQ(read.bytes, "");
    EXPECT_LT(read.took, promptBound);
}

TEST_F(OpenPort, ResetDiscardsPendingInput)
{
    setTimeouts(shortTimeout);
    // Waiting until the bytes are readable matters: with a plain send they might arrive after the
    // reset and survive it.
    pty.sendPending("stale");
    ASSERT_EQ(FT_ResetDevice(handle), FtOk);
    pty.sendPending("fresh");
    // "stale" and "fresh" are both five bytes long, so leftover input would fill this read and
    // show up in the comparison.
    EXPECT_EQ(readFrom(handle, 5).bytes, "fresh");
}

// ---- The adapter goes away ---------------------------------------------------------

struct HangUpCase {
    const char* sentence;
    bool whileWaiting;  // unplugged while the call waits, rather than before it
    std::function<Transfer(FT_HANDLE)> transfer;
};

class HangUp : public OpenPort, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, FailsAtOnceAndTheHandleStillCloses)
{
    // Long timeouts separate a real failure from a wait that merely ran out, which would overshoot
    // promptBound.
    setTimeouts(longTimeout, longTimeout);
    // Declared outside the branch so the thread can run on during the transfer; it stays empty
    // when the unplug comes first.
    std::jthread unplug;
    if (GetParam().whileWaiting)
        unplug = std::jthread([this] {
            std::this_thread::sleep_for(deviceDelay);
            pty.hangUp();
        });
    else
        pty.hangUp();

    const Transfer transfer = GetParam().transfer(handle);
    EXPECT_NE(transfer.status, FtOk);
    EXPECT_LT(transfer.took, promptBound);
    // Assigning an empty jthread joins the running one, so the unplug is complete before the
    // handle is closed.
    unplug = {};
    EXPECT_EQ(FT_Close(handle), FtOk);
}

INSTANTIATE_TEST_SUITE_P(Rows, HangUp, ::testing::Values(
    HangUpCase{"a read after the unplug", false, [](FT_HANDLE h) { return readFrom(h, 1); }},
    HangUpCase{"a read waiting at the unplug", true, [](FT_HANDLE h) { return readFrom(h, 1); }},
    HangUpCase{"a write after the unplug", false, [](FT_HANDLE h) { return writeTo(h, "x"); }}), BySentence());

// ---- Handles -----------------------------------------------------------------------

struct HandleOperation {
    const char* name;
    std::function<FT_STATUS(FT_HANDLE)> call;
};

// The other arguments are ones the driver accepts on an open port, which leaves the handle as the
// only reason to refuse.
const std::vector<HandleOperation> everyHandleOperation{
    {"FT_Read", [](FT_HANDLE h) { return readFrom(h, 1).status; }},
    {"FT_Write", [](FT_HANDLE h) { return writeTo(h, "x").status; }},
    {"FT_ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }},
    {"FT_SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 19200); }},
    {"FT_SetDataCharacteristics", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 8, 0, 0); }},
    {"FT_SetFlowControl", [](FT_HANDLE h) { return FT_SetFlowControl(h, 0, 0, 0); }},
    {"FT_SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 0, 0); }},
    {"FT_Close", [](FT_HANDLE h) { return FT_Close(h); }},
};

TEST_F(OpenPort, EveryOperationRefusesANullUnknownOrClosedHandle)
{
    // The value is kept after the close so that the same pointer can be offered to the driver
    // again.
    const FT_HANDLE closed = handle;
    ASSERT_EQ(FT_Close(closed), FtOk);
    const FT_HANDLE unknown = reinterpret_cast<FT_HANDLE>(&handle);  // a plausible pointer never issued
    // Every pairing must give FtInvalidHandle exactly, not just some failure; this includes
    // closing a handle a second time, as TearDown then does once more.
    for (const auto& [kind, refused] : {std::pair{"null", FT_HANDLE{}}, std::pair{"unknown", unknown}, std::pair{"closed", closed}})
        for (const HandleOperation& operation : everyHandleOperation)
            EXPECT_EQ(operation.call(refused), FtInvalidHandle) << operation.name << " on a " << kind << " handle";
}

}  // namespace
}  // namespace serialtest
