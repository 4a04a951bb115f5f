// Several attached devices: each with its own line, clock, boot loader and
// transcript, unplugged one at a time, and driven from several threads at once.
#include "runs/Latch.h"
#include "tests/sim/Conversation.h"
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace simtest;

// `faults` must hold known fault names, since the parsed result is dereferenced directly.
// `unplugAtWrite` counts writes from 1 and names the first one that fails, so 5 lets four through;
// 0 leaves the device attached.
sim::Device device(const char* faults = "", int unplugAtWrite = 0)
{
    sim::Device device;
    device.faults = *sim::faultsFromNames(faults);
    device.unplugAtWrite = unplugAtWrite;
    return device;
}

uint32_t listedCount()
{
    uint32_t count = 0;
    FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    return count;
}

std::string listedDescription(uintptr_t index)
{
    char buffer[FT_DESCRIPTION_SIZE] = {};
    FT_ListDevices(reinterpret_cast<void*>(index), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    return buffer;
}

// A `wrong-identity` boot loader differs from a working one in the six identity characters alone,
// so the rest of the expected transcript stays fault-free.
Transcript withIdentity(const char* identity)
{
    Transcript transcript = faultFree();
    transcript.identity = identity;
    return transcript;
}

// The calls made on one handle, described with the handle named h1 whatever it was,
// so that runs whose handles were issued in another order compare equal.
std::vector<std::string> callsOn(FT_HANDLE handle)
{
    std::vector<std::string> described;
    for (sim::Call call : sim::calls()) {
        if (call.handle != handle)
            continue;
        call.handle = reinterpret_cast<FT_HANDLE>(uintptr_t{1});
        described.push_back(sim::describe(call));
    }
    return described;
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

// ---- Each device its own ---------------------------------------------------

TEST_F(Devices, EachAnswersWithItsOwnBootLoaderAndKeepsItsOwnTranscript)
{
    sim::setDevices({device(), device("wrong-identity"), device("upper-case-readback")});
    Transcript upperCase = faultFree();
    upperCase.readBack = hex(imageOf(threePages()), "0123456789ABCDEF");
    const Transcript expected[] = {faultFree(), withIdentity("t728k1"), upperCase};

    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE("device " + std::to_string(d));
        OpenLine line(kToolBaud, d);
        expectSame(converse(line), expected[d]);
        // One conversation is 774 frames: "MyBoot", the page count, three pages of 256 bytes and a
        // checksum, and "R".
        EXPECT_EQ(sim::writtenFrames(static_cast<std::size_t>(d)), threePageFrames());
    }
}

TEST_F(Devices, InterleavedCallsNeverCrossLines)
{
    sim::setDevices({device(), device("wrong-identity")});
    OpenLine first(kToolBaud, 0);
    OpenLine second(kToolBaud, 1);
    first.write("MyBoot");
    second.write("MyBoot");
    second.write(kThreePagesFrame);
    EXPECT_EQ(second.read(7), "t728k1O");
    // Device 0 got no page count, so a seventh character does not come and the read ends with six
    // after its time-out.
    EXPECT_EQ(first.read(7), "T728K1") << "device 0 heard what device 1 was sent";
    EXPECT_EQ(sim::writtenFrames(0), std::vector<std::string>{"MyBoot"});
    EXPECT_EQ(sim::writtenFrames(1), (std::vector<std::string>{"MyBoot", std::string(kThreePagesFrame)}));
}

TEST_F(Devices, EachLineKeepsItsOwnBaudRateAndClock)
{
    constexpr uint32_t kSlowBaud = 1000;  // 10 ms a character
    sim::setDevices({device(), device()});
    OpenLine fast(kToolBaud, 0);
    OpenLine slow(kSlowBaud, 1);
    slow.write("MyBoot");
    EXPECT_EQ(slow.read(6), "T728K1");
    EXPECT_EQ(slow.read(1), "");
    // Six characters out and six back take 120 ms, and the empty read adds its full 2000 ms
    // time-out: 2120 ms.
    EXPECT_EQ(sim::nowMs(1), 12 * 10 + kToolTimeoutMs);
    EXPECT_EQ(sim::nowMs(0), 0) << "device 1's line moved device 0's clock";
    fast.write("MyBoot");
    EXPECT_EQ(fast.read(6), "T728K1");
    EXPECT_EQ(sim::nowMs(0), 8) << "twelve characters at 19200 baud, 6.25 ms, and the chip's next 2 ms tick";
}

TEST_F(Devices, ReplacingTheDevicesUnplugsTheOldOnesAndNeverReusesAHandle)
{
    FT_HANDLE old = nullptr;
    ASSERT_EQ(FT_Open(0, &old), FtOk);
    sim::setDevices({device("wrong-identity")});
    EXPECT_EQ(FT_SetBaudRate(old, kToolBaud), FtIoError);
    {
        OpenLine line;
        EXPECT_NE(line.handle, old);
        line.write("MyBoot");
        EXPECT_EQ(line.read(6), "t728k1");
    }
    // Closing a handle whose device is gone reports the error, yet no handle counts as open
    // afterwards.
    EXPECT_EQ(FT_Close(old), FtIoError);
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

TEST_F(Devices, RenamingKeepsEachRemainingDeviceAsItWas)
{
    // The faulty boot loader marks device 0: after the renaming its lower-case identity shows that
    // the device was kept and not made anew, while the added second device answers as a working
    // one.
    sim::attachBootLoader(*sim::faultsFromNames("wrong-identity"));
    sim::setDevices({"Zelkoran WireBridge", "Zelkoran PortLink"});
    EXPECT_EQ(listedDescription(0), "Zelkoran WireBridge");
    EXPECT_EQ(listedDescription(1), "Zelkoran PortLink");
    OpenLine renamed(kToolBaud, 0);
    OpenLine added(kToolBaud, 1);
    renamed.write("MyBoot");
    added.write("MyBoot");
    EXPECT_EQ(renamed.read(6), "t728k1");
    EXPECT_EQ(added.read(6), "T728K1");
}

// ---- Unplugging ------------------------------------------------------------

TEST_F(Devices, UnpluggingOneWhileAnotherRunsLeavesTheOtherRunning)
{
    constexpr int kUnplugAt = 5;
    sim::setDevices({device(), device("", kUnplugAt), device()});
    OpenLine survivor(kToolBaud, 0);
    OpenLine unplugged(kToolBaud, 1);
    Transcript survivorTranscript;
    std::thread run([&] { survivorTranscript = converse(survivor); });
    std::vector<uint32_t> taken;
    // The unplugging write is the fifth, so four writes take their two characters and the last
    // takes none.
    for (int write = 1; write <= kUnplugAt; ++write)
        taken.push_back(unplugged.write("00"));
    run.join();

    expectSame(survivorTranscript, faultFree());
    EXPECT_EQ(taken, (std::vector<uint32_t>{2, 2, 2, 2, 0}));
    uint32_t count = 0;
    // Asks for no characters, so the status can only come from the state of the handle.
    EXPECT_EQ(FT_Read(unplugged.handle, nullptr, 0, &count), FtIoError);
    EXPECT_EQ(listedCount(), 2u);
    EXPECT_EQ(listedDescription(1), "Zelkoran PortLink") << "device 2 moves up to index 1";
    FT_HANDLE reopened = nullptr;
    EXPECT_EQ(FT_Open(1, &reopened), FtOk) << "index 1 is now the third device";
    EXPECT_EQ(FT_Open(2, &reopened), FtDeviceNotFound);
}

// ---- Threads ---------------------------------------------------------------

// One conversation per device, each at its own baud rate, on threads of their own or
// one after the other; what each device saw and answered.
struct DeviceRun {
    Transcript transcript;
    std::vector<std::string> calls;
    std::vector<std::string> frames;
    int64_t lineMs = 0;
};

// Entry d is the baud rate of device d. The length also sets the number of threads, so
// `runOnEveryDevice` must attach as many devices as there are entries.
constexpr uint32_t kBauds[] = {19200, 9600, 38400, 115200};
constexpr std::size_t kThreads = std::size(kBauds);

// Starts from a reset simulator, so that two runs can be compared with each other. Either way the
// same `run` does the work; with `concurrently` false it is called in this thread and `threads`
// stays empty.
std::vector<DeviceRun> runOnEveryDevice(bool concurrently)
{
    sim::reset();
    sim::setDevices({device(), device(), device("wrong-identity"), device()});
    // Sized before the threads start: each thread writes its own element, so neither a lock nor a
    // reallocation comes into play.
    std::vector<DeviceRun> runs(kThreads);
    std::vector<FT_HANDLE> handles(kThreads);
    auto run = [&](std::size_t d) {
        OpenLine line(kBauds[d], static_cast<int>(d));
        handles[d] = line.handle;
        runs[d].transcript = converse(line);
    };
    std::vector<std::thread> threads;
    for (std::size_t d = 0; d < kThreads; ++d) {
        if (concurrently)
            threads.emplace_back(run, d);
        else
            run(d);
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t d = 0; d < kThreads; ++d) {
        runs[d].calls = callsOn(handles[d]);
        runs[d].frames = sim::writtenFrames(d);
        runs[d].lineMs = sim::nowMs(d);
    }
    return runs;
}

TEST_F(Devices, FourThreadsEachRunAWholeConversationOnTheirOwnDevice)
{
    const std::vector<DeviceRun> oneAfterTheOther = runOnEveryDevice(false);
    const std::vector<DeviceRun> atOnce = runOnEveryDevice(true);

    for (std::size_t d = 0; d < kThreads; ++d) {
        SCOPED_TRACE("device " + std::to_string(d));
        expectSame(atOnce[d].transcript, d == 2 ? withIdentity("t728k1") : faultFree());
        EXPECT_EQ(atOnce[d].frames, threePageFrames());
        ASSERT_EQ(atOnce[d].calls.size(), oneAfterTheOther[d].calls.size());
        for (std::size_t c = 0; c < atOnce[d].calls.size(); ++c)
            ASSERT_EQ(atOnce[d].calls[c], oneAfterTheOther[d].calls[c]) << "call " << c;
        EXPECT_EQ(atOnce[d].lineMs, oneAfterTheOther[d].lineMs) << "another line moved this device's clock";
    }
    EXPECT_LT(atOnce[0].lineMs, atOnce[1].lineMs) << "19200 baud against 9600";
    // No call falls outside the four handles. One device makes 789: 4 to open and configure, 774
    // writes, 10 reads and a close, so 3156 in total.
    EXPECT_EQ(sim::calls().size(), kThreads * atOnce[0].calls.size());
}

// Holds the call that reaches it until released, as a line busy for a long time would.
class PeerThatHoldsItsLine : public sim::Peer {
public:
    void received(std::string_view, std::string& reply) override
    {
        // Tells the test that the call is now inside the line, then keeps it there; the reply is
        // added once the test lets go.
        entered.count_down();
        released.wait();
        reply += "done";
    }

    Latch entered{1};
    Latch released{1};
};

TEST_F(Devices, ACallHeldOnOneLineHoldsNoOtherDevice)
{
    sim::setDevices({device(), device()});
    auto held = std::make_shared<PeerThatHoldsItsLine>();
    sim::setPeer(held);
    OpenLine busy(kToolBaud, 0);
    std::string answer;
    std::thread busyRun([&] {
        busy.write("x");
        answer = busy.read(4);
    });
    // Without this wait the checks below could run before device 0 is busy and would prove
    // nothing.
    held->entered.wait();

    // With the call on device 0 still inside its line: listing, opening and a whole
    // conversation on device 1, and device 0's clock (a deadlock fails the test by time-out).
    EXPECT_EQ(listedCount(), 2u);
    EXPECT_EQ(sim::nowMs(0), 0);
    {
        OpenLine free(kToolBaud, 1);
        expectSame(converse(free), faultFree());
    }
    // Must come before the join, which would otherwise wait for good. The checks above are EXPECT
    // and not ASSERT for the same reason: an early return would skip the release and destroy a
    // thread still to be joined.
    held->released.count_down();
    busyRun.join();
    EXPECT_EQ(answer, "done");
}

// ---- Recording -------------------------------------------------------------

TEST_F(Devices, RecordOnlyWhileRecordingIsOn)
{
    sim::setRecording(false);
    {
        OpenLine line;
        expectSame(converse(line), faultFree());
    }
    EXPECT_TRUE(sim::calls().empty());
    EXPECT_TRUE(sim::writtenFrames().empty());

    sim::setRecording(true);
    OpenLine line;
    line.write("MyBoot");
    EXPECT_EQ(sim::writtenFrames(), std::vector<std::string>{"MyBoot"});
    // Open, time-outs, baud rate, latency timer and write; this line is still open, so there is no
    // close.
    ASSERT_EQ(sim::calls().size(), 5u);
    // The line opened while recording was off took h1, so handles are numbered whether or not they
    // are recorded.
    EXPECT_EQ(sim::describe(sim::calls().front()), "FT_Open(0) = 0 -> h2");
}

}  // namespace
