// Writing frames, reading replies of known length and discarding input.
#include "tests/support/RowName.h"
#include "tests/support/SessionFixture.h"

#include <chrono>
#include <cstring>
#include <functional>

namespace {

using sim::Op;

// A connected link whose far side says nothing unless a test queues input.
class ConnectedLink : public SessionOnSimulatedAdapter {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the lines below use the session and simulator
        // it prepares.
        SessionOnSimulatedAdapter::SetUp();
        sim::setPeer(nullptr);
        session.ConnectDisconnect();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // link that failed to connect.
        ASSERT_EQ(session.Connected, 1);
        // Connecting has already written a text and recorded changes. Resetting both lets a test
        // compare the whole list of changes with its own expectations.
        reporter.status.text = "before";
        reporter.statusChanges.clear();
    }

    // Only stages the frame: the caller still has to call WriteToUsb. The terminating zero is not
    // copied, and the frame must fit in the transmit buffer.
    void send(const char* frame)
    {
        session.TxCount = static_cast<uint32_t>(std::strlen(frame));
        std::memcpy(session.TxBuffer, frame, session.TxCount);
    }
};

// One outcome of a primitive: the fault, what it returns, and what the status field shows.
struct Outcome {
    const char* given;
    std::function<void(Session&)> arrange;
    // Must return the primitive's own result, 1 for success and 0 for failure.
    std::function<int(Session&)> primitive;
    int result;
    StatusColour colour;
    const char* text;  // "before" when the primitive leaves the text alone
};

int write6(Session& session)
{
    std::memcpy(session.TxBuffer, "MyBoot", 6);
    session.TxCount = 6;
    return session.WriteToUsb();
}

// Asks for exactly six bytes, so the four of "T728" count as a short reply and the six of "T728K1"
// as a whole one.
int read6(Session& session)
{
    session.RxCount = 6;
    return session.ReadFromUsb();
}

constexpr auto Red = StatusColour::Red;
constexpr auto Lime = StatusColour::Lime;

// A refused write and a short one, 5 bytes taken of 6, both return 0 and differ only in their
// text. A short reply turns the colour red but keeps the text, whereas a refused read replaces it.
// The blanks around some texts are part of what is compared.
const Outcome outcomes[] = {
    {"the driver refuses the write", [](Session&) { sim::failCall(Op::Write, 1, FtIoError); }, write6, 0, Red,
     "Connection Fail"},
    {"the driver takes fewer bytes", [](Session&) { sim::shortWrite(1, 5); }, write6, 0, Red, "Comm Error"},
    {"the driver takes every byte", [](Session&) {}, write6, 1, Lime, "Status Ok"},
    {"no device was listed", [](Session& s) { s.DevicePresent = 0; }, read6, 0, Red, " No Device "},
    {"the driver refuses the read", [](Session&) { sim::failCall(Op::Read, 1, FtIoError); }, read6, 0, Red,
     " Status Not OK"},
    {"the reply ends short", [](Session&) { sim::queueInput("T728"); }, read6, 0, Red, "before"},
    {"the whole reply arrives", [](Session&) { sim::queueInput("T728K1"); }, read6, 1, Lime, "before"},
};

class PrimitiveOutcome : public ConnectedLink, public ::testing::WithParamInterface<Outcome> {};

TEST_P(PrimitiveOutcome, ResultColourAndTextColourFirst)
{
    const Outcome& row = GetParam();
    row.arrange(session);

    EXPECT_EQ(row.primitive(session), row.result);

    using S = RecordingReporter::Status;
    // The reporter records the whole status at each change, so the order shows: colour first with
    // the old text, then the new text. The short write gives {"before", Red} and then {"Comm
    // Error", Red}; a whole reply gives just {"before", Lime}.
    std::vector<S> expected = {{"before", row.colour}};
    // Converted to std::string so that the characters are compared, not the pointers.
    if (std::string(row.text) != "before")
        expected.push_back({row.text, row.colour});
    EXPECT_EQ(reporter.statusChanges, expected);
}

INSTANTIATE_TEST_SUITE_P(FrameExchange, PrimitiveOutcome, ::testing::ValuesIn(outcomes),
                         RowName{});

TEST_F(ConnectedLink, WriteSendsTheBufferAndADriverErrorOnlyClearsConnected)
{
    send("MyBoot");
    ASSERT_EQ(session.WriteToUsb(), 1);
    EXPECT_EQ(session.BytesWritten, 6u);
    // Fatal, because the next line indexes the first frame.
    ASSERT_EQ(sim::writtenFrames().size(), 1u);
    EXPECT_EQ(sim::writtenFrames()[0], "MyBoot");

    // Write 1 was the successful one above, so the fault is armed for write 2.
    sim::failCall(Op::Write, 2, FtIoError);
    EXPECT_EQ(session.WriteToUsb(), 0);
    EXPECT_EQ(session.Connected, 0);
    EXPECT_EQ(session.DevicePresent, 1);
    // The handle outlives the error. It is released later, by the next ConnectDisconnect or by
    // CloseUsbOnExit.
    EXPECT_EQ(sim::openHandleCount(), 1u);
    EXPECT_EQ(callsOf(Op::Close).size(), 0u);
}

// Uses the base fixture because ConnectedLink would already have opened a device. The write is not
// held back when there is no connection: it reaches the driver with a null handle, and the
// driver's refusal produces the text.
TEST_F(SessionOnSimulatedAdapter, WriteBeforeAnyConnectionGoesToHandleZeroAndFails)
{
    session.TxCount = 1;
    EXPECT_EQ(session.WriteToUsb(), 0);
    ASSERT_EQ(callsOf(Op::Write).size(), 1u);
    EXPECT_EQ(callsOf(Op::Write)[0].handle, nullptr);
    EXPECT_EQ(reporter.status.text, "Connection Fail");
    EXPECT_EQ(session.Connected, 0);
}

struct Zeroing {
    uint32_t expected;
    bool devicePresent;
};

class ReadZeroing : public ConnectedLink, public ::testing::WithParamInterface<Zeroing> {};

// Every read clears one byte more than it expects, before any test, and nothing beyond.
TEST_P(ReadZeroing, ClearsExpectedCountPlusOneBytes)
{
    const auto [expected, present] = GetParam();
    // Sets the whole buffer to a non-zero value so that the first byte beyond the cleared range
    // can be recognised. That byte is at expected + 1, so the buffer needs at least 514 bytes for
    // the largest row.
    std::memset(session.RxBuffer, 0xEE, sizeof session.RxBuffer);
    session.DevicePresent = present;
    // A stale count that must be back at 0 even when no device is present and the driver is never
    // asked.
    session.BytesRead = 99;
    session.RxCount = expected;

    // Fails in every row: either no device is present, or nothing is queued and the read ends
    // empty.
    EXPECT_EQ(session.ReadFromUsb(), 0);

    // The bound is inclusive: with 6 expected, bytes 0 to 6 must be zero and byte 7 must still
    // hold 0xEE.
    for (uint32_t i = 0; i <= expected; ++i)
        ASSERT_EQ(session.RxBuffer[i], 0) << "byte " << i;
    EXPECT_EQ(session.RxBuffer[expected + 1], 0xEE);
    EXPECT_EQ(session.BytesRead, 0u);
    EXPECT_EQ(callsOf(Op::Read).size(), present ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(FrameExchange, ReadZeroing,
                         ::testing::Values(Zeroing{1, true}, Zeroing{6, true}, Zeroing{512, true},
                                           Zeroing{1, false}, Zeroing{512, false}),
                         [](const auto& info) {
                             // These rows carry no description, so the name is built from both
                             // fields. The suffix keeps the two rows for 1 byte, and the two for
                             // 512, from sharing a name.
                             return "Expecting" + std::to_string(info.param.expected) +
                                    (info.param.devicePresent ? "" : "WithNoDevice");
                         });

TEST_F(ConnectedLink, CompleteReplyStandsAtTheStartOfTheBufferFollowedByZero)
{
    // With the buffer full of non-zero bytes, the reply can be read as a C string below only if
    // the read itself put a zero after it.
    std::memset(session.RxBuffer, 0xEE, sizeof session.RxBuffer);
    // The four extra characters must not appear in the buffer: the read takes the six it was asked
    // for.
    sim::queueInput("T728K1rest");
    session.RxCount = 6;
    ASSERT_EQ(session.ReadFromUsb(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session.RxBuffer)), "T728K1");
    EXPECT_EQ(session.BytesRead, 6u);
}

TEST_F(ConnectedLink, ShortReplyWaitsOutTheReadTimeout)
{
    sim::queueInput("T7");
    // Taken from the simulator's clock, which the waiting read moves on. The 2000 ms expected
    // below is the read time-out set while connecting.
    const int64_t start = sim::nowMs();
    session.RxCount = 6;
    EXPECT_EQ(session.ReadFromUsb(), 0);
    EXPECT_GE(sim::nowMs() - start, 2000);
    // The partial count survives the failure, so a caller can tell a short reply from silence.
    EXPECT_EQ(session.BytesRead, 2u);
}

TEST_F(ConnectedLink, ReadAfterDisconnectionUsesTheReleasedHandleAndReportsTheRefusal)
{
    // Disconnecting leaves DevicePresent at 1, so the read is not stopped early and reaches the
    // driver with this old handle.
    const FT_HANDLE released = session.DeviceHandle;
    session.ConnectDisconnect();
    session.RxCount = 1;
    EXPECT_EQ(session.ReadFromUsb(), 0);
    EXPECT_EQ(callsOf(Op::Read).back().handle, released);
    EXPECT_EQ(reporter.status.text, " Status Not OK");
    EXPECT_EQ(reporter.status.colour, Red);
}

// How the flush ends: the reads it makes and what it leaves behind.
struct FlushCase {
    const char* given;
    std::function<void()> arrange;
    std::size_t reads;
};

// A read of 16 that brings nothing ends the flush; a partly filled one does not. So 40 characters
// take reads of 16, 16, 8 and 0, and 32 take 16, 16 and 0. In the failing case a count of 16 left
// over from the first read must not be mistaken for new input, or a third read would follow.
const FlushCase flushes[] = {
    {"nothing is pending", [] {}, 1},
    {"40 characters are pending", [] { sim::queueInput(std::string(40, 'x')); }, 4},
    {"32 characters are pending", [] { sim::queueInput(std::string(32, 'x')); }, 3},
    {"the driver fails a read without writing a count",
     [] {
         sim::queueInput(std::string(16, 'x'));
         sim::failCall(Op::Read, 2, FtIoError);
     },
     2},
};

class Flush : public ConnectedLink, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(Flush, EndsAndLeavesTheStatusFieldAlone)
{
    GetParam().arrange();
    session.FlushUsbInput();
    // The flush overwrites RxCount, so a caller has to set its own expected length again before
    // the next read.
    EXPECT_EQ(session.RxCount, 16u);
    EXPECT_EQ(callsOf(Op::Read).size(), GetParam().reads);
    for (const sim::Call& read : callsOf(Op::Read))
        EXPECT_EQ(read.args, std::vector<uint64_t>{16});
    EXPECT_EQ(reporter.status.text, "before");
}

INSTANTIATE_TEST_SUITE_P(FrameExchange, Flush, ::testing::ValuesIn(flushes),
                         RowName{});

// A device that keeps sending whatever happens: the flush must still end.
class Chatterbox : public sim::Peer {
public:
    void received(std::string_view, std::string&) override {}
    // Supplies 64 characters at a time, enough to fill four of the flush's reads, so no read comes
    // back empty.
    void idle(std::string& reply) override { reply.append(64, 'z'); }
};

TEST_F(ConnectedLink, FlushEndsAgainstADeviceThatNeverStopsSending)
{
    sim::setPeer(std::make_shared<Chatterbox>());
    session.FlushUsbInput();
    EXPECT_GT(callsOf(Op::Read).size(), 1u);
    EXPECT_EQ(reporter.status.text, "before");
}

// A device that sends one character whenever a read waits for more: every read
// of the flush waits out its whole time-out for it.
class Trickler : public sim::Peer {
public:
    void received(std::string_view, std::string&) override {}
    // One character is too few to complete a read of 16 but enough to keep it from being empty, so
    // the flush goes on.
    void idle(std::string& reply) override { reply += 'z'; }
};

// Practical only on simulated time: 1024 reads that each wait out 2000 ms would last over half an
// hour on a real clock.
TEST_F(ConnectedLink, FlushGivesUpOnATricklingDeviceAfter1024Reads)
{
    sim::setPeer(std::make_shared<Trickler>());
    session.FlushUsbInput();
    EXPECT_EQ(callsOf(Op::Read).size(), 1024u);
}

// The one test on the real clock: the flush's time bound is real time, and only
// a device slower than any byte bound shows it. Short time-outs keep it near 10 s.
TEST_F(ConnectedLink, FlushGivesUpOnATricklingDeviceAfter10Seconds)
{
    sim::setPeer(std::make_shared<Trickler>());
    sim::setClock(sim::Clock::RealTime);
    // Has to follow the connection made in SetUp, which sets 2000 ms. At 20 ms a read, 1024 reads
    // would take about 20.5 s, so the 10 s bound is reached first.
    FT_SetTimeouts(session.DeviceHandle, 20, 20);
    const auto start = std::chrono::steady_clock::now();

    session.FlushUsbInput();

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(10));
    // Leaves room for a slow machine while staying well below the 20.5 s that the read limit would
    // need.
    EXPECT_LT(elapsed, std::chrono::seconds(12));
    // Confirms that time ended the flush: about 500 reads of 20 ms fit into 10 s.
    EXPECT_LT(callsOf(Op::Read).size(), 1024u);
}

}  // namespace
