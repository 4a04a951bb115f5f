/*
 * Pins down how the simulated FT_ driver calls behave: which handles and settings they refuse,
 * what they record, how injected faults show, and how much time reads and writes cost. The
 * simulator's state outlives a test, so the fixture resets it before each one. A test arranges
 * faults, input or a peer through sim::, drives an OpenLine or raw FT_ calls, then checks the
 * results against the clock, the call record or the written frames. The clock and the call numbers
 * given to the fault functions both count from that reset.
 */
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using simtest::OpenLine;

class SimAdapter : public ::testing::Test {
protected:
    // Tests compare absolute clock values, handle names such as h1 and call numbers, so state left
    // by an earlier test would break them.
    void SetUp() override { sim::reset(); }
};

// ---- Handles ---------------------------------------------------------------

struct BadHandle {
    const char* what;
    // A function rather than a ready value: the table is built before SetUp runs, and a closed
    // handle has to come from the simulator after its reset.
    std::function<FT_HANDLE()> make;
};

// Gives back the value of a handle that was valid until FT_Close, which needs device 0 to be
// present and not yet open.
FT_HANDLE closedHandle()
{
    FT_HANDLE handle = nullptr;
    FT_Open(0, &handle);
    FT_Close(handle);
    return handle;
}

const BadHandle kBadHandles[] = {
    {"a null handle", [] { return FT_HANDLE{}; }},
    {"a handle never issued", [] { return reinterpret_cast<FT_HANDLE>(uintptr_t{0x5eed}); }},
    {"a closed handle", closedHandle},
};

class RefusedHandle : public SimAdapter, public ::testing::WithParamInterface<BadHandle> {};

TEST_P(RefusedHandle, IsRefusedByEveryOperation)
{
    const FT_HANDLE handle = GetParam().make();
    char buffer[8] = "abc";
    // An arbitrary start value that none of the calls below would report, so any write to it shows
    // at the end.
    uint32_t count = 77;
    // The elements of a braced list are evaluated in order, so all nine calls have run before the
    // first check.
    const std::pair<const char*, FT_STATUS> outcomes[] = {
        {"FT_Read", FT_Read(handle, buffer, 3, &count)},
        {"FT_Write", FT_Write(handle, buffer, 3, &count)},
        {"FT_ResetDevice", FT_ResetDevice(handle)},
        {"FT_SetBaudRate", FT_SetBaudRate(handle, 19200)},
        {"FT_SetDataCharacteristics", FT_SetDataCharacteristics(handle, 8, 0, 0)},
        {"FT_SetFlowControl", FT_SetFlowControl(handle, 0, 0, 0)},
        {"FT_SetTimeouts", FT_SetTimeouts(handle, 2000, 2000)},
        {"FT_SetLatencyTimer", FT_SetLatencyTimer(handle, 2)},
        {"FT_Close", FT_Close(handle)},
    };
    for (auto [operation, status] : outcomes)
        EXPECT_EQ(status, FtInvalidHandle) << operation;
    EXPECT_EQ(count, 77u) << "a refused call wrote a count";
    EXPECT_TRUE(sim::writtenFrames().empty());
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the readable text goes through caseName first.
INSTANTIATE_TEST_SUITE_P(Handles, RefusedHandle, ::testing::ValuesIn(kBadHandles),
                         [](const auto& info) { return simtest::caseName(info.param.what); });

TEST_F(SimAdapter, NeverIssuesAHandleValueTwice)
{
    FT_HANDLE first = closedHandle();
    FT_HANDLE second = nullptr;
    ASSERT_EQ(FT_Open(0, &second), FtOk);
    EXPECT_NE(second, first);
    // The second handle is open on the same device here, so the stale one must be refused by its
    // value and not because the device is closed.
    EXPECT_EQ(FT_SetBaudRate(first, 19200), FtInvalidHandle);
    FT_Close(second);
}

TEST_F(SimAdapter, RefusesToOpenADeviceThatIsNotThereOrAlreadyOpen)
{
    sim::setDevices({"Zelkoran PortLink", "Zelkoran WireBridge"});
    FT_HANDLE handle = nullptr;
    // A recognisable value that shows whether a refused FT_Open writes to its output.
    FT_HANDLE untouched = reinterpret_cast<FT_HANDLE>(uintptr_t{0xabc});
    // Two devices have the indices 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(FT_Open(2, &untouched), FtDeviceNotFound);
    EXPECT_EQ(FT_Open(-1, &untouched), FtDeviceNotFound);
    ASSERT_EQ(FT_Open(1, &handle), FtOk);
    EXPECT_NE(FT_Open(1, &untouched), FtOk);
    EXPECT_EQ(untouched, reinterpret_cast<FT_HANDLE>(uintptr_t{0xabc}));
    EXPECT_EQ(sim::openHandleCount(), 1u);
    FT_Close(handle);
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

// ---- Record ----------------------------------------------------------------

TEST_F(SimAdapter, RecordsEveryCallWithItsArgumentsAndStatus)
{
    char buffer[FT_DESCRIPTION_SIZE] = {};
    char* slots[] = {buffer, nullptr};
    uint32_t count = 0;
    FT_ListDevices(slots, &count, FT_LIST_BY_DESCRIPTION_ALL);
    {
        // The inner scope ends the line before the record is compared, which is what puts
        // FT_Close(h1) last in the expected list.
        OpenLine line;
        FT_SetDataCharacteristics(line.handle, 8, 0, 0);
        FT_SetFlowControl(line.handle, 0, 0, 0);
        line.write("MyBoot");
        line.read(6);
        FT_SetBaudRate(line.handle, 0);
    }
    const std::vector<std::string> expected = {
        "FT_ListDevices(0x20000002) = 0",
        "FT_Open(0) = 0 -> h1",
        "FT_SetTimeouts(h1, 2000, 2000) = 0",
        "FT_SetBaudRate(h1, 19200) = 0",
        "FT_SetLatencyTimer(h1, 2) = 0",
        "FT_SetDataCharacteristics(h1, 8, 0, 0) = 0",
        "FT_SetFlowControl(h1, 0, 0, 0) = 0",
        "FT_Write(h1, 6) = 0 -> 6",
        "FT_Read(h1, 6) = 0 -> 6",
        "FT_SetBaudRate(h1, 0) = 5",
        "FT_Close(h1) = 0",
    };
    const auto& calls = sim::calls();
    // Running to the longer of the two lengths reports missing calls as well as extra ones. The
    // two ASSERT_LT lines must stay ahead of the comparison, as they stop the test before either
    // vector is indexed past its end.
    for (std::size_t i = 0; i < std::max(calls.size(), expected.size()); ++i) {
        ASSERT_LT(i, calls.size()) << "missing call " << expected[i];
        ASSERT_LT(i, expected.size()) << "extra call " << sim::describe(calls[i]);
        ASSERT_EQ(sim::describe(calls[i]), expected[i]) << "call " << i;
    }
    EXPECT_EQ(sim::writtenFrames(), std::vector<std::string>{"MyBoot"});
}

TEST_F(SimAdapter, RefusesNonsenseLineSettings)
{
    OpenLine line;
    // Each call spoils one argument and leaves the others at values the record test above shows
    // being accepted, so a refusal can be put down to that argument.
    EXPECT_NE(FT_SetDataCharacteristics(line.handle, 9, 0, 0), FtOk);
    EXPECT_NE(FT_SetDataCharacteristics(line.handle, 8, 1, 0), FtOk);
    EXPECT_NE(FT_SetDataCharacteristics(line.handle, 8, 0, 9), FtOk);
    EXPECT_NE(FT_SetFlowControl(line.handle, 0x0300, 0, 0), FtOk);
    EXPECT_NE(FT_SetBaudRate(line.handle, 0), FtOk);
    EXPECT_NE(FT_SetLatencyTimer(line.handle, 1), FtOk);
}

// ---- Injected faults -------------------------------------------------------

TEST_F(SimAdapter, AFailingReadLeavesTheCallersCountAlone)
{
    OpenLine line;
    // Opening a line makes no FT_Read call, so number 2 is the second read in this test.
    sim::failCall(sim::Op::Read, 2, FtIoError);
    sim::queueInput("abcdefgh");
    char buffer[4];
    uint32_t count = 0;
    ASSERT_EQ(FT_Read(line.handle, buffer, 4, &count), FtOk);
    ASSERT_EQ(count, 4u);
    // Differs from both 0 and the 4 of the first read, so either being stored by the failing call
    // would be noticed.
    count = 3;
    EXPECT_EQ(FT_Read(line.handle, buffer, 4, &count), FtIoError);
    EXPECT_EQ(count, 3u);
    // The first read took "abcd"; the failed one must leave the other four characters queued.
    EXPECT_EQ(line.read(4), "efgh") << "the failed read took input";
}

TEST_F(SimAdapter, AFailingWriteTakesNothing)
{
    OpenLine line;
    sim::failCall(sim::Op::Write, 1, FtIoError);
    uint32_t written = 0;
    EXPECT_EQ(FT_Write(line.handle, const_cast<char*>("MyBoot"), 6, &written), FtIoError);
    EXPECT_TRUE(sim::writtenFrames().empty());
    EXPECT_EQ(line.read(6), "") << "the boot loader heard the failed write";
}

TEST_F(SimAdapter, AShortWriteReportsSuccessWithFewerBytes)
{
    OpenLine line;
    // The second write takes one byte. The written frames then hold "0" and not "00", as they
    // record what was taken, not what was offered.
    sim::shortWrite(2, 1);
    EXPECT_EQ(line.write("MyBoot"), 6u);
    EXPECT_EQ(line.write("00"), 1u);
    EXPECT_EQ(sim::writtenFrames(), (std::vector<std::string>{"MyBoot", "0"}));
}

TEST_F(SimAdapter, AnUnpluggedAdapterFailsEveryOperationAndIsNoLongerListed)
{
    FT_HANDLE handle = nullptr;
    FT_Open(0, &handle);
    // The first write still works; the second one pulls the adapter, and every later call on the
    // handle fails.
    sim::unplugAtWrite(2);
    char frame[] = "00";
    uint32_t count = 0;
    EXPECT_EQ(FT_Write(handle, frame, 2, &count), FtOk);
    EXPECT_NE(FT_Write(handle, frame, 2, &count), FtOk);
    EXPECT_NE(FT_Read(handle, frame, 1, &count), FtOk);
    EXPECT_NE(FT_SetBaudRate(handle, 19200), FtOk);

    char buffer[FT_DESCRIPTION_SIZE] = {};
    char* slots[] = {buffer, nullptr};
    FT_ListDevices(slots, &count, FT_LIST_BY_DESCRIPTION_ALL);
    EXPECT_EQ(count, 0u);
    FT_HANDLE another = nullptr;
    EXPECT_EQ(FT_Open(0, &another), FtDeviceNotFound);

    EXPECT_NE(FT_Close(handle), FtOk);
    EXPECT_EQ(sim::openHandleCount(), 0u) << "closing an unplugged adapter still releases its handle";
}

// ---- Line and clock --------------------------------------------------------

// One character takes ten bit times: 10 ms at 1000 baud.
constexpr uint32_t kSlowBaud = 1000;
constexpr int64_t kSlowCharacterMs = 10;

TEST_F(SimAdapter, AReadWithNothingComingReturnsAtOnceAfterTheTimeOutInVirtualTime)
{
    OpenLine line;
    sim::setPeer(nullptr);
    // Virtual time jumps forward by the time-out, so the test checks the full wait without
    // spending it.
    const int64_t before = sim::nowMs();
    EXPECT_EQ(line.read(6), "");
    EXPECT_EQ(sim::nowMs() - before, simtest::kToolTimeoutMs);
}

TEST_F(SimAdapter, AReplyCostsTheLineTimeOfTheFrameAndTheReply)
{
    OpenLine line(kSlowBaud);
    line.write("MyBoot");
    EXPECT_EQ(sim::nowMs(), 0) << "a write that fits the transmit buffer waits for nothing";
    EXPECT_EQ(line.read(6), "T728K1");
    // Six characters out and six back make 12 x 10 ms = 120 ms. That is also a tick of the 2 ms
    // latency timer, so the chip's holding adds nothing.
    EXPECT_EQ(sim::nowMs(), 12 * kSlowCharacterMs);
}

TEST_F(SimAdapter, InputAlreadyThereCostsNothing)
{
    OpenLine line;
    sim::queueInput("abc");
    EXPECT_EQ(line.read(3), "abc");
    EXPECT_EQ(sim::nowMs(), 0);
}

TEST_F(SimAdapter, AShortReplyReturnsWhatArrivedWhenTheTimeOutPasses)
{
    OpenLine line;
    sim::setPeer(std::make_shared<sim::ScriptedPeer>(std::vector<std::string>{"ab"}));
    line.write("x");
    EXPECT_EQ(line.read(6), "ab");
    // The time-out runs from the start of the read; the arrival of "ab" does not start it again.
    EXPECT_EQ(sim::nowMs(), simtest::kToolTimeoutMs);
}

TEST_F(SimAdapter, AWriteBeyondTheTransmitBufferWaitsForTheLineToDrainToHalf)
{
    OpenLine line(kSlowBaud);
    sim::setPeer(nullptr);
    constexpr uint32_t kBeyond = 44;
    EXPECT_EQ(line.write(std::string(sim::kTransmitBufferSize + kBeyond, 'x')), sim::kTransmitBufferSize + kBeyond);
    // Half the buffer has to leave before the excess is accepted. The 44 characters then go in on
    // top of the remaining half, which leaves room for exactly half the buffer less 44.
    EXPECT_EQ(sim::nowMs(), static_cast<int64_t>(sim::kTransmitBufferSize / 2) * kSlowCharacterMs);
    // Half the buffer is free again: the next writes fit at once.
    EXPECT_EQ(line.write(std::string(sim::kTransmitBufferSize / 2 - kBeyond, 'x')), sim::kTransmitBufferSize / 2 - kBeyond);
    EXPECT_EQ(sim::nowMs(), static_cast<int64_t>(sim::kTransmitBufferSize / 2) * kSlowCharacterMs);
}

TEST_F(SimAdapter, AWriteThatCannotFitInTimeReportsWhatItTook)
{
    OpenLine line(kSlowBaud);
    sim::setPeer(nullptr);
    constexpr uint32_t kWriteTimeoutMs = 100;
    FT_SetTimeouts(line.handle, simtest::kToolTimeoutMs, kWriteTimeoutMs);
    // The buffer fills at once, and in 100 ms at 10 ms a character ten more places come free, so
    // the write takes the buffer size plus 10.
    EXPECT_EQ(line.write(std::string(2 * sim::kTransmitBufferSize, 'x')),
              sim::kTransmitBufferSize + kWriteTimeoutMs / kSlowCharacterMs);
    EXPECT_EQ(sim::nowMs(), kWriteTimeoutMs);
}

TEST_F(SimAdapter, ResetDiscardsPendingInput)
{
    OpenLine line;
    sim::queueInput("stale");
    // Adds the boot loader's reply to the queued "stale"; the reset has to drop both for the read
    // to come back empty.
    line.write("MyBoot");
    FT_ResetDevice(line.handle);
    EXPECT_EQ(line.read(1), "");
}

// ---- The chip's latency timer ----------------------------------------------

// "MyBoot" leaves the adapter by 3.125 ms at 19200 baud; the identity's characters
// come from 3.65 ms to 6.25 ms, and the chip hands them on at its timer's ticks.
struct HeldReply {
    const char* given;
    simtest::LatencyTimer timer;
    uint32_t wanted;
    const char* read;
    // Whole milliseconds on the virtual clock since the reset; the write costs none, so all of it
    // is spent in the read.
    int64_t returnsAtMs;
};

const HeldReply kHeldReplies[] = {
    {"as shipped, the whole reply at the 16 ms tick", simtest::LatencyTimer::AsShipped, 6, "T728K1", 16},
    {"as shipped, its first character at the same tick", simtest::LatencyTimer::AsShipped, 1, "T", 16},
    {"set to 2 ms, the whole reply at the tick after its last character", simtest::LatencyTimer::Tool, 6, "T728K1", 8},
    {"set to 2 ms, its first character at the tick after it came", simtest::LatencyTimer::Tool, 1, "T", 4},
};

class HeldByTheChip : public SimAdapter, public ::testing::WithParamInterface<HeldReply> {};

TEST_P(HeldByTheChip, UntilItsTimerExpires)
{
    const HeldReply& row = GetParam();
    OpenLine line(simtest::kToolBaud, 0, row.timer);
    line.write("MyBoot");
    EXPECT_EQ(line.read(row.wanted), row.read);
    EXPECT_EQ(sim::nowMs(), row.returnsAtMs);
}

INSTANTIATE_TEST_SUITE_P(Chip, HeldByTheChip, ::testing::ValuesIn(kHeldReplies),
                         [](const auto& info) { return simtest::caseName(info.param.given); });

// Idle, the timer still expires every 16 ms: a reply that comes after 10 ms of quiet
// (its last character at 16.25 ms) goes at the tick at 32 ms, not 16 ms after it came.
TEST_F(SimAdapter, TheChipsTimerKeepsItsPeriodWhileNothingComes)
{
    OpenLine line(simtest::kToolBaud, 0, simtest::LatencyTimer::AsShipped);
    constexpr uint32_t kQuietMs = 10;
    FT_SetTimeouts(line.handle, kQuietMs, simtest::kToolTimeoutMs);
    // Finds nothing and times out, which moves the clock to 10 ms so that the reply straddles the
    // tick at 16 ms.
    EXPECT_EQ(line.read(1), "");
    // With the 10 ms time-out still set, the next read would give up at 20 ms, before the tick at
    // 32 ms.
    FT_SetTimeouts(line.handle, simtest::kToolTimeoutMs, simtest::kToolTimeoutMs);
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
    EXPECT_EQ(sim::nowMs(), 32);
}

// At 115200 baud a character takes 86.8 us: "x" has left by 0.09 ms, and of a
// 100-character answer the 62nd comes at 5.47 ms, the 100th at 8.77 ms.
TEST_F(SimAdapter, TheChipSendsAFullPacketAtOnceAndTimesTheRestFromIt)
{
    constexpr uint32_t kFastBaud = 115200;
    sim::setPeer(std::make_shared<sim::ScriptedPeer>(std::vector<std::string>{std::string(100, 'a')}));
    OpenLine line(kFastBaud, 0, simtest::LatencyTimer::AsShipped);
    line.write("x");
    EXPECT_EQ(line.read(static_cast<uint32_t>(sim::kPacketPayload)).size(), sim::kPacketPayload);
    EXPECT_EQ(sim::nowMs(), 5) << "the full packet waited for the timer";
    constexpr auto kRest = static_cast<uint32_t>(100 - sim::kPacketPayload);
    EXPECT_EQ(line.read(kRest).size(), kRest);
    // A full packet restarts the timer. Had the ticks stayed on multiples of 16 ms, the rest,
    // complete at 8.77 ms, would have come at 16; instead it comes at 21.47 ms, which the clock
    // gives as 21.
    EXPECT_EQ(sim::nowMs(), 21) << "the rest at 5.47 ms + 16 ms";
}

// Counts the idle calls and answers each with one character.
class TalkativePeer : public sim::Peer {
public:
    void received(std::string_view, std::string& reply) override { reply += "ok"; }
    void idle(std::string& reply) override
    {
        ++idles;
        reply += "!";
    }
    int idles = 0;
};

TEST_F(SimAdapter, AsksThePeerForMoreOnlyWhenAReadWantsMoreThanIsComing)
{
    // The test keeps its own pointer so that it can read the idle count while the simulator uses
    // the peer.
    auto peer = std::make_shared<TalkativePeer>();
    sim::setPeer(peer);
    OpenLine line;
    line.write("x");
    EXPECT_EQ(line.read(2), "ok");
    EXPECT_EQ(peer->idles, 0);
    // Nothing is left of "ok", so the peer is asked. Its single "!" still leaves the read one
    // character short, yet it is not asked a second time.
    EXPECT_EQ(line.read(2), "!");
    EXPECT_EQ(peer->idles, 1);
}

TEST_F(SimAdapter, RealTimeWaitsAtLeastTheLineTime)
{
    sim::setClock(sim::Clock::RealTime);
    OpenLine line(9600);
    // Taken before the write, so the measured span covers the frame as well as the reply. Only a
    // lower bound is checked, since a real wait may overrun.
    const auto start = std::chrono::steady_clock::now();
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
    // Twelve characters at 9600 baud: 12.5 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(12500));
    // The clock counts whole milliseconds, so 12.5 ms may show as 12.
    EXPECT_GE(sim::nowMs(), 12);
}

}  // namespace
