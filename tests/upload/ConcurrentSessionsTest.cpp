// Several sessions at once, each on its own thread and its own simulated
// device: a fault on one never touches the conversation of another.
#include "platform/sim/SimAdapter.h"
#include "tests/support/Conversation.h"
#include "tests/support/RecordingReporter.h"
#include "upload/Session.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t Adapters = 4;
constexpr std::size_t FaultyAdapter = 2;
constexpr int RefusedPage = 5;

// One adapter's run: its own reporter and session, sharing only the image.
struct AdapterRun {
    AdapterRun(std::size_t index) : session(reporter, AdapterTarget::atIndex(static_cast<int>(index))) {}

    // Runs on the adapter's own thread. The loader hands out a view of the caller's bytes, so the
    // image must outlive the thread.
    void run(std::span<const uint8_t> image)
    {
        session.ConnectDisconnect();
        outcome = session.UploadSequence([image] { return ImageLoad{ImageFileFault::None, image}; });
        session.CloseUsbOnExit();
    }

    // Declared before session, which is given it at construction: members are built in this order
    // and destroyed in reverse.
    RecordingReporter reporter;
    Session session;
    // A run that never gets as far as an outcome stays Stopped, which matches neither result the
    // test expects.
    UploadOutcome outcome = UploadOutcome::Stopped;
};

TEST(ConcurrentSessions, FourAdaptersFlashAtOnceAndAFaultStaysWithItsOwnAdapter)
{
    sim::reset();
    std::vector<sim::Device> devices(Adapters);
    devices[FaultyAdapter].faults.badAckPage = RefusedPage;
    // Differs only in case from the "O" of a good acknowledgement.
    devices[FaultyAdapter].faults.badAck = 'o';
    sim::setDevices(devices);
    // 10257 bytes: 40 whole pages and a tail of 17 bytes.
    const Image image = patternImage(40 * 256 + 17);

    // Held by pointer so that a growing vector never moves a run, whose session refers to the
    // reporter beside it.
    std::vector<std::unique_ptr<AdapterRun>> runs;
    for (std::size_t i = 0; i < Adapters; ++i)
        runs.push_back(std::make_unique<AdapterRun>(i));
    {
        // The jthreads join at the end of this block, so the checks below read the reporters after
        // every run has finished.
        std::vector<std::jthread> threads;
        threads.reserve(runs.size());
        for (auto& run : runs)
            threads.emplace_back([&run, &image] { run->run(image); });
    }

    const std::vector<std::string> conversation = conversationFor(image);
    for (std::size_t i = 0; i < Adapters; ++i) {
        SCOPED_TRACE("adapter " + std::to_string(i));
        const RecordingReporter& reporter = runs[i]->reporter;
        if (i == FaultyAdapter) {
            EXPECT_EQ(runs[i]->outcome, UploadOutcome::Failed);
            EXPECT_EQ(reporter.status, (RecordingReporter::Status{"BootError4", StatusColour::Red}));
            EXPECT_EQ(reporter.messageBoxes, std::vector<std::string>{" "});
            // The refused page itself went out in full, so the expected frames reach up to the
            // start of the page after it, and nothing may follow.
            const std::vector<std::string> sent(conversation.begin(), conversation.begin() + FramesBeforePage(RefusedPage + 1));
            EXPECT_TRUE(sameFrames(sim::writtenFrames(i), sent));
        } else {
            EXPECT_EQ(runs[i]->outcome, UploadOutcome::Flashed);
            EXPECT_EQ(reporter.status, (RecordingReporter::Status{"Memory Flashed", StatusColour::Lime}));
            EXPECT_TRUE(reporter.messageBoxes.empty());
            EXPECT_TRUE(sameFrames(sim::writtenFrames(i), conversation));
        }
    }
    // The failed run must give back its handle too, since run() closes the adapter whatever the
    // outcome.
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

}  // namespace
