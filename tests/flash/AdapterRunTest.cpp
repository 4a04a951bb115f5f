// One adapter's run in this process, against the simulated adapter on its
// virtual clock: what a failed connection and a stop request make of it.
#include "flash/FlashAll.h"
#include "flash/Interrupt.h"
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

// Each test sets up the simulated adapter to fail or to raise the stop flag, flashes this image
// through flashAdapters(), then checks both the result and what the simulator recorded: frames,
// opens and closes. The simulator and interruptRaised are shared by the whole process, so the
// fixture resets them before each test.
const Image ThreePages = patternImage(std::size_t{3} * 256);
const Adapter OnlyAdapter{0, "Zelkoran PortLink", "SIM0001", std::nullopt, std::nullopt, Adapter::OpenedBy::Index};

class RunOnSimulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without both resets a stop raised by one test would cancel the next test's run before it
        // opened anything.
        sim::reset();
        interruptRaised = false;
    }

    RunResult flashOnlyAdapter()
    {
        const FlashImage image{"T728K_01.ccy", ThreePages, 3, "digest"};
        const std::vector<RunResult> results = flashAdapters({OnlyAdapter}, image, ProgressDisplay::None, [](const RunResult&) {});
        // Checked in the helper so that failed and cancelled runs too must leave no handle open.
        EXPECT_EQ(sim::openHandleCount(), 0u) << "the adapter is still open";
        return results.at(0);
    }
};

struct ConnectFailure {
    const char* given;
    sim::Op failing;
    const char* status;
};

const ConnectFailure ConnectFailures[] = {
    {"the listing fails", sim::Op::ListDevices, "NoDevice"},
    {"the open fails", sim::Op::Open, "NoOpenDvc"},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the fixture's.
class FailedConnection : public RunOnSimulatedAdapter, public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(FailedConnection, IsAFailedRunWithTheConnectionsStatusAndNoFrame)
{
    // Both rows fail with the same driver status, yet expect different texts: the result's status
    // tells which step failed, not what the driver returned.
    sim::failCall(GetParam().failing, 1, FtDeviceNotFound);

    const RunResult result = flashOnlyAdapter();

    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_TRUE(sim::writtenFrames().empty());
}

INSTANTIATE_TEST_SUITE_P(Flash, FailedConnection, ::testing::ValuesIn(ConnectFailures), RowName());

TEST_F(RunOnSimulatedAdapter, StopsAfterTheFrameUnderWayWhenAskedToStop)
{
    constexpr int StopAtFrame = 150;  // a data byte of page 0
    // The flag has to rise in mid-conversation; raised before the run, it would stop it before the
    // open, as the last test shows.
    sim::setPeer(std::make_shared<BootLoaderWithHook>(StopAtFrame, [] { interruptRaised = true; }));

    const RunResult result = flashOnlyAdapter();

    EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
    const std::vector<std::string> conversation = conversationFor(ThreePages);
    // The frame at which the flag rises is still sent: 150 frames are expected, neither 149 nor
    // 151.
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), {conversation.begin(), conversation.begin() + StopAtFrame}));
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 1u);
}

TEST_F(RunOnSimulatedAdapter, OpensNothingWhenStoppedBeforeItBegins)
{
    interruptRaised = true;

    const RunResult result = flashOnlyAdapter();

    EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
    // No status at all, unlike a failed connection, since no step was tried.
    EXPECT_EQ(result.status, std::nullopt);
    EXPECT_TRUE(callsOf(sim::Op::Open).empty());
}

}  // namespace
