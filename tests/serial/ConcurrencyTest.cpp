// Calls on different handles from different threads at once: none waits for
// another's line, and listings on several threads agree.
#include "link/UsbDriver.h"
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <array>
#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace serialtest {
namespace {

// Long enough that a read which also waited out the other port's time-out
// stands out from scheduling delays on a busy machine.
constexpr auto parallelTimeout = 1000ms;

uint32_t milliseconds(std::chrono::milliseconds duration) { return static_cast<uint32_t>(duration.count()); }

// Two pseudo-terminals listed as devices 0 and 1, both opened through the driver.
class TwoOpenPorts : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but still runs TearDown, so a handle that was
    // never opened reaches FT_Close as null.
    void SetUp() override
    {
        for (int device = 0; device < 2; ++device)
            ASSERT_EQ(FT_Open(device, &handles[device]), FtOk);
    }
    void TearDown() override
    {
        for (FT_HANDLE handle : handles)
            FT_Close(handle);
    }

    // Declared before `listed`, whose initializer asks both ptys for their nodes. Destruction runs
    // the other way round, so the listing is withdrawn before the ptys go.
    std::array<PtyPort, 2> ptys;
    ListedPorts listed{{{ptys[0].node(), "first"}, {ptys[1].node(), "second"}}};
    std::array<FT_HANDLE, 2> handles{};
};

TEST_F(TwoOpenPorts, ReadsOnBothWaitOutTheirTimeOutsAtTheSameTime)
{
    for (FT_HANDLE handle : handles)
        ASSERT_EQ(FT_SetTimeouts(handle, milliseconds(parallelTimeout), 0), FtOk);

    std::array<Transfer, 2> reads;
    {
        // Lets both reads begin together. It is declared before the threads, so they are joined
        // before it is destroyed.
        std::latch start(reads.size());
        std::array<std::jthread, 2> readers;
        // Each thread has its own copy of i and writes only reads[i], so the results need no lock.
        // Leaving the block joins both threads before the results are checked.
        for (std::size_t i = 0; i < readers.size(); ++i)
            readers[i] = std::jthread([&, i] {
                start.arrive_and_wait();
                reads[i] = readFrom(handles[i], 1);
            });
    }
    for (std::size_t i = 0; i < reads.size(); ++i) {
        // A read that runs out of time still answers FtOk; the missing bytes are what tells it
        // from a full one.
        EXPECT_EQ(reads[i].status, FtOk) << "port " << i;
        EXPECT_EQ(reads[i].bytes, "") << "port " << i;
        EXPECT_GE(reads[i].took, parallelTimeout) << "port " << i;
        // Had it waited for the other port's read, it would have taken both time-outs.
        EXPECT_LT(reads[i].took, 2 * parallelTimeout) << "port " << i;
    }
}

// The call takes the handle by reference because closing and opening again replaces it, and
// TearDown must close the new one.
struct OtherPortCase {
    const char* sentence;
    // Makes the call on the other port; true when it did what it should.
    std::function<bool(FT_HANDLE&, PtyPort&)> call;
};

class WhileAReadWaits : public TwoOpenPorts, public ::testing::WithParamInterface<OtherPortCase> {};

TEST_P(WhileAReadWaits, ACallOnTheOtherPortAnswersAtOnce)
{
    // A call held up by this read would take nearly 5000 ms, far over the bound of 1000 ms.
    ASSERT_EQ(FT_SetTimeouts(handles[0], milliseconds(longTimeout), 0), FtOk);
    // With 40 ms here, even the row that waits out its own time-out ends well within the bound.
    ASSERT_EQ(FT_SetTimeouts(handles[1], milliseconds(shortTimeout), milliseconds(shortTimeout)), FtOk);
    // Atomic because it is checked while the reader still runs. `waiting` is a plain object and
    // may be looked at only after the join.
    std::atomic<bool> readEnded = false;
    Transfer waiting;
    std::jthread reader([&] {
        waiting = readFrom(handles[0], 1);
        readEnded = true;
    });
    std::this_thread::sleep_for(deviceDelay);  // lets the read reach its wait

    const auto start = Clock::now();
    EXPECT_TRUE(GetParam().call(handles[1], ptys[1]));
    EXPECT_LT(Clock::now() - start, promptBound);
    EXPECT_FALSE(readEnded) << "the read on the first port ended before the call, so the case proves nothing";

    // The byte lets the read end now rather than after the rest of its 5000 ms.
    ptys[0].send("y");
    reader.join();
    EXPECT_EQ(waiting.bytes, "y");
}

INSTANTIATE_TEST_SUITE_P(Rows, WhileAReadWaits, ::testing::Values(
    OtherPortCase{"a write", [](FT_HANDLE& h, PtyPort& pty) { return writeTo(h, "x").status == FtOk && pty.received(1) == "x"; }},
    OtherPortCase{"a read of a reply that has arrived", [](FT_HANDLE& h, PtyPort& pty) {
        pty.sendPending("OK");
        const Transfer read = readFrom(h, 2);
        return read.status == FtOk && read.bytes == "OK";
    }},
    OtherPortCase{"a read that waits out its own time-out", [](FT_HANDLE& h, PtyPort&) { return readFrom(h, 1).status == FtOk; }},
    OtherPortCase{"a reset", [](FT_HANDLE& h, PtyPort&) { return FT_ResetDevice(h) == FtOk; }},
    OtherPortCase{"a baud rate", [](FT_HANDLE& h, PtyPort&) { return FT_SetBaudRate(h, 19200) == FtOk; }},
    OtherPortCase{"closing and opening again", [](FT_HANDLE& h, PtyPort&) { return FT_Close(h) == FtOk && FT_Open(1, &h) == FtOk; }},
    OtherPortCase{"a listing", [](FT_HANDLE&, PtyPort&) {
        uint32_t count = 0;
        return FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FtOk && count == 2;
    }}), BySentence());

TEST(ConcurrentListing, ThreadsListingAtOnceAllSeeTheSameDevicesWhileAPortOpensAndCloses)
{
    constexpr int listers = 4;
    constexpr int listingsEach = 200;
    constexpr std::size_t slotCount = 4;
    PtyPort named;
    // The two adapters take indexes 0 and 1 and the named ports 2 and 3, so the opener's
    // FT_Open(3) means the pty. The environment is set here, before any thread starts.
    ListedPorts listed({{"/dev/null", "Zelkoran WireBridge", "WB0002"}, {"/dev/null", "Bench Adapter", "BA0003"}},
                       "/dev/ttyACM0=Zelkoran PortLink=PL0001," + named.node() + "=Board UART");
    const std::vector<std::string> expected{"Zelkoran WireBridge", "Bench Adapter", "Zelkoran PortLink", "Board UART"};

    std::atomic<int> differing = 0;
    std::atomic<bool> listing = true;
    {
        std::jthread opener([&] {
            while (listing) {
                FT_HANDLE handle = nullptr;
                // An open that fails is passed over: this thread only causes traffic, and the
                // listings alone are judged.
                if (FT_Open(3, &handle) == FtOk)
                    FT_Close(handle);
            }
        });
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(listers));
        for (int t = 0; t < listers; ++t)
            threads.emplace_back([&] {
                for (int n = 0; n < listingsEach; ++n) {
                    // Zeroed anew for each listing, so that text from an earlier one cannot pass
                    // for an answer.
                    std::array<std::array<char, FT_DESCRIPTION_SIZE>, slotCount> buffers{};
                    // One pointer more than there are buffers: the last stays null and ends the
                    // list.
                    std::array<char*, slotCount + 1> slots{};
                    for (std::size_t i = 0; i < slotCount; ++i)
                        slots[i] = buffers[i].data();
                    uint32_t count = 0;
                    bool same = FT_ListDevices(slots.data(), &count, FT_LIST_BY_DESCRIPTION_ALL) == FtOk && count == expected.size();
                    for (std::size_t i = 0; same && i < slotCount; ++i)
                        same = buffers[i].data() == expected[i];
                    differing += same ? 0 : 1;
                }
            });
        // The opener goes on until the last lister has ended. The flag must then be cleared before
        // the block closes, or the opener's join would never return.
        threads.clear();  // joins the listers
        listing = false;
    }
    // Counts wrong listings among 4 * 200 = 800, compared once all threads have been joined.
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace serialtest
