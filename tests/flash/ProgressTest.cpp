// The progress display's words: phases, percentages, time left from the rate of the
// stage a run is in, and how many adapters a terminal shows.
#include "flash/LiveDisplay.h"
#include "runs/Progress.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Checks the words of the progress display without a terminal or a running clock, from snapshots
// whose byte counts and times are written by hand. A table drives timeLeft, and single tests cover
// the text of progressLine, the rounding of tenthsDone and the way displayLines folds the rows
// that do not fit. The image size is deliberately no multiple of 256: time left counts to 2560
// bytes but percentages to 2600, so a finished stage shows 98%.
constexpr int32_t ImageBytes = 2600;  // 10 whole pages: 2560 bytes cross the line

struct TimeLeftCase {
    const char* given;
    ProgressSnapshot progress;
    // Empty where no estimate can be made: before the stage has moved a byte, and after the run
    // has ended.
    std::optional<double> seconds;
};

// Elapsed times count the connecting and the flush between the stages; the rates
// come from the time in the stage alone.
const TimeLeftCase TimeLeftCases[] = {
    {"nothing sent yet", {Phase::Sending, 0, ImageBytes, 3s, {}, 1s}, std::nullopt},
    {"still connecting", {Phase::Connecting, 0, 0, 1s}, std::nullopt},
    {"a quarter of the way at 128 bytes a second", {Phase::Sending, 1280, ImageBytes, 12s, {}, 10s}, 30.0},
    {"half way through sending", {Phase::Sending, 2560, ImageBytes, 22s, {}, 20s}, 20.0},
    {"the verify stage begun, nothing read back yet", {Phase::Verifying, 0, ImageBytes, 25s, {}, 0.5s}, std::nullopt},
    {"half way through verifying at 640 bytes a second", {Phase::Verifying, 1280, ImageBytes, 30s, {}, 2s}, 2.0},
    {"every byte verified", {Phase::Verifying, 2560, ImageBytes, 31s, {}, 4s}, 0.0},
    {"the gauge past the image's whole pages", {Phase::Verifying, 2600, 2000, 31s, {}, 4s}, 0.0},
    {"the run ended", {Phase::Flashed, 2560, ImageBytes, 40s}, std::nullopt},
};

class TimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, FollowsTheRateOfTheStageTheRunIsInAndIsNeverNegative)
{
    const TimeLeftCase& row = GetParam();
    // While sending, the bytes still to be read back count as well. At 1280 bytes in 10 s the rate
    // is 128 a second, and 1280 to send plus 2560 to verify take 30 s. Verifying 1280 bytes in 2 s
    // gives 640 a second, so the other 1280 take 2 s.
    const std::optional<Seconds> left = timeLeft(row.progress);
    // Has to stop the test on a mismatch, since the comparison below reads both values.
    ASSERT_EQ(left.has_value(), row.seconds.has_value());
    if (left) {
        EXPECT_NEAR(left->count(), *row.seconds, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, TimeLeft, ::testing::ValuesIn(TimeLeftCases), RowName());

TEST(ProgressLine, ShowsSerialPhasePercentBytesElapsedAndLeft)
{
    // 1280 of 2600 is 49.2%, and percentages are cut, not rounded.
    EXPECT_EQ(progressLine("PL0001", {Phase::Sending, 1280, ImageBytes, 10s, {}, 10s}),
              "PL0001  sending     49%  1280/2600 bytes  0:10 elapsed  0:30 left");
    EXPECT_EQ(progressLine("PL0001", {Phase::Verifying, 2560, ImageBytes, 125s, {}, 20s}),
              "PL0001  verifying   98%  2560/2600 bytes  2:05 elapsed  0:00 left");
    // A failure's reason follows the phase, and an ended run shows no time left.
    EXPECT_EQ(progressLine("WB0002", {Phase::Failed, 300, ImageBytes, 3s, "Error No Header"}),
              "WB0002  failed: Error No Header  11%  300/2600 bytes  0:03 elapsed");
    EXPECT_EQ(progressLine("WB0002", {Phase::Failed, 300, ImageBytes, 3s}),
              "WB0002  failed      11%  300/2600 bytes  0:03 elapsed");
    // With a total of 0 the percentage and the byte counts are left out.
    EXPECT_EQ(progressLine("WB0002", {Phase::Connecting, 0, 0, 0.4s}), "WB0002  connecting  0:00 elapsed");
}

TEST(ProgressTenths, AreRoundedDownLikeTheGauge)
{
    EXPECT_EQ(tenthsDone(0, ImageBytes), 0);
    EXPECT_EQ(tenthsDone(259, ImageBytes), 0);
    // 260 is exactly a tenth of 2600, so 259 just above has to stay at 0.
    EXPECT_EQ(tenthsDone(260, ImageBytes), 1);
    EXPECT_EQ(tenthsDone(2560, ImageBytes), 9);
    EXPECT_EQ(tenthsDone(ImageBytes, ImageBytes), 10);
    EXPECT_EQ(tenthsDone(5, 0), 0) << "an empty image";
    EXPECT_EQ(tenthsDone(200000, 200000), 10) << "no overflow at the largest image";
}

// Serial numbers count from 1, so the row at index 2 is SIM0003.
std::vector<ProgressRow> rowsIn(std::vector<Phase> phases)
{
    std::vector<ProgressRow> rows;
    for (std::size_t i = 0; i < phases.size(); ++i)
        rows.push_back({"SIM000" + std::to_string(i + 1), {phases[i], 0, ImageBytes, 1s}});
    return rows;
}

TEST(LiveDisplayLines, ShowEveryAdapterWhileTheyFit)
{
    // A height of 4 gives room for three lines, so three adapters just fit.
    const auto lines = displayLines(rowsIn({Phase::Sending, Phase::Verifying, Phase::Failed}), 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("SIM0003  failed")) << lines[2];
}

TEST(LiveDisplayLines, CountTheAdaptersBeyondTheTerminalByPhase)
{
    const auto lines = displayLines(
        rowsIn({Phase::Sending, Phase::Sending, Phase::Verifying, Phase::Failed, Phase::Verifying, Phase::Flashed}), 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("SIM0002  sending")) << lines[1];
    // Two adapters keep their lines and the third line sums up the other four. The counts follow
    // the order of the phases, not of the rows: flashed comes before failed although the failed
    // adapter is listed first. A phase that none of the four is in is left out.
    EXPECT_EQ(lines[2], "and 4 more: 2 verifying, 1 flashed, 1 failed");
}

}  // namespace
