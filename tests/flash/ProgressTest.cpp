// The progress display's words: phases, percentages, time left from the rate
// achieved, and how many adapters a terminal shows.
#include "flash/LiveDisplay.h"
#include "runs/Progress.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int32_t Pages = 10;  // 2560 bytes of whole pages
constexpr int32_t ImageBytes = 2600;

struct TimeLeftCase {
    const char* given;
    ProgressSnapshot progress;
    std::optional<double> seconds;
};

const TimeLeftCase TimeLeftCases[] = {
    {"nothing sent yet", {Phase::Sending, 0, ImageBytes, 3s}, std::nullopt},
    {"still connecting", {Phase::Connecting, 0, 0, 1s}, std::nullopt},
    {"a quarter of the way at 128 bytes a second", {Phase::Sending, 1280, ImageBytes, 10s}, 30.0},
    {"half way through sending", {Phase::Sending, 2560, ImageBytes, 20s}, 20.0},
    // The flush before the verify stage has slowed the rate since.
    {"the verify stage begun after a slow flush", {Phase::Verifying, 0, ImageBytes, 25s}, 25.0},
    {"three quarters of the way", {Phase::Verifying, 1280, ImageBytes, 30s}, 10.0},
    {"the run ended", {Phase::Flashed, 2560, ImageBytes, 40s}, std::nullopt},
};

class TimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, FollowsTheRateAchievedOverTheWholeWay)
{
    const TimeLeftCase& row = GetParam();
    const std::optional<Seconds> left = timeLeft(row.progress, Pages);
    ASSERT_EQ(left.has_value(), row.seconds.has_value());
    if (left) {
        EXPECT_NEAR(left->count(), *row.seconds, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, TimeLeft, ::testing::ValuesIn(TimeLeftCases), RowName());

TEST(ProgressLine, ShowsSerialPhasePercentBytesElapsedAndLeft)
{
    EXPECT_EQ(progressLine("PL0001", {Phase::Sending, 1280, ImageBytes, 10s}, Pages),
              "PL0001  sending     49%  1280/2600 bytes  0:10 elapsed  0:30 left");
    EXPECT_EQ(progressLine("PL0001", {Phase::Verifying, 2560, ImageBytes, 125s}, Pages),
              "PL0001  verifying   98%  2560/2600 bytes  2:05 elapsed  0:00 left");
    EXPECT_EQ(progressLine("WB0002", {Phase::Failed, 300, ImageBytes, 3s}, Pages),
              "WB0002  failed      11%  300/2600 bytes  0:03 elapsed");
    EXPECT_EQ(progressLine("WB0002", {Phase::Connecting, 0, 0, 0.4s}, Pages), "WB0002  connecting  0:00 elapsed");
}

TEST(ProgressTenths, AreRoundedDownLikeTheGauge)
{
    EXPECT_EQ(tenthsDone(0, ImageBytes), 0);
    EXPECT_EQ(tenthsDone(259, ImageBytes), 0);
    EXPECT_EQ(tenthsDone(260, ImageBytes), 1);
    EXPECT_EQ(tenthsDone(2560, ImageBytes), 9);
    EXPECT_EQ(tenthsDone(ImageBytes, ImageBytes), 10);
    EXPECT_EQ(tenthsDone(5, 0), 0) << "an empty image";
    EXPECT_EQ(tenthsDone(200000, 200000), 10) << "no overflow at the largest image";
}

std::vector<ProgressRow> rowsIn(std::vector<Phase> phases)
{
    std::vector<ProgressRow> rows;
    for (std::size_t i = 0; i < phases.size(); ++i)
        rows.push_back({"SIM000" + std::to_string(i + 1), {phases[i], 0, ImageBytes, 1s}});
    return rows;
}

TEST(LiveDisplayLines, ShowEveryAdapterWhileTheyFit)
{
    const auto lines = displayLines(rowsIn({Phase::Sending, Phase::Verifying, Phase::Failed}), Pages, 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("SIM0003  failed")) << lines[2];
}

TEST(LiveDisplayLines, CountTheAdaptersBeyondTheTerminalByPhase)
{
    const auto lines = displayLines(
        rowsIn({Phase::Sending, Phase::Sending, Phase::Verifying, Phase::Failed, Phase::Verifying, Phase::Flashed}),
        Pages, 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("SIM0002  sending")) << lines[1];
    EXPECT_EQ(lines[2], "and 4 more: 2 verifying, 1 flashed, 1 failed");
}

}  // namespace
