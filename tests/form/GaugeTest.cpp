// The progress gauge's bounds and its percentage.
#include "form/FrameworkError.h"
#include "form/TCGauge.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

// One table row: a fresh gauge gets maxBefore and progressBefore, then newMax, and must read back
// the After values. The name ends up in the test's name, so keep it unique and made of letters and
// digits.
struct MaxValueCase {
    const char* name;
    int maxBefore;
    int progressBefore;
    int newMax;
    int maxAfter;
    int progressAfter;
};

class GaugeMaxValue : public ::testing::TestWithParam<MaxValueCase> {};

TEST_P(GaugeMaxValue, SetsTheBoundAndKeepsProgressWithinIt)
{
    const MaxValueCase& row = GetParam();
    TCGauge gauge;
    // The maximum goes in first because progress is clamped to the bound in force: 800 set under a
    // maximum of 500 would be held as 500.
    gauge.SetMaxValue(row.maxBefore);
    gauge.SetProgress(row.progressBefore);

    gauge.SetMaxValue(row.newMax);

    EXPECT_EQ(gauge.MaxValue(), row.maxAfter);
    EXPECT_EQ(gauge.Progress(), row.progressAfter);
    EXPECT_EQ(gauge.MinValue(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GaugeMaxValue,
    ::testing::Values(
        // name: given max and progress, set this max, expect max and progress
        MaxValueCase{"ZeroIsIgnored", 227, 100, 0, 227, 100},
        MaxValueCase{"ALowerMaxPullsProgressDown", 1000, 800, 500, 500, 500},
        MaxValueCase{"AHigherMaxKeepsProgress", 500, 500, 200000, 200000, 500},
        MaxValueCase{"AMaxEqualToProgressKeepsIt", 1000, 768, 768, 768, 768},
        MaxValueCase{"TheLargestIntIsAccepted", 100, 50, INT_MAX, INT_MAX, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gauge, RefusesAMaxBelowMinValueWithARangeErrorAndChangesNothing)
{
    TCGauge gauge;
    gauge.SetMaxValue(1000);
    gauge.SetProgress(400);
    // FAIL returns from the test, so the checks after the try block run only once the RangeError
    // was caught.
    try {
        gauge.SetMaxValue(-1);
        FAIL() << "no RangeError";
    } catch (const RangeError& error) {
        EXPECT_STREQ(error.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 1000);
    EXPECT_EQ(gauge.Progress(), 400);
}

TEST(Gauge, ClampsProgressIntoItsBounds)
{
    TCGauge gauge;
    gauge.SetMaxValue(1000);
    gauge.SetProgress(-5);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.SetProgress(1001);
    EXPECT_EQ(gauge.Progress(), 1000);
}

// Whole-number results expose rounding: 768 of 1000 is 76.8 and must give 76. The INT_MAX rows
// catch 100 * progress computed in a 32-bit int, which overflows once progress passes 21474836,
// and INT_MAX - 1 must not round up to 100.
TEST(Gauge, PercentageIsRoundedDownAndDoesNotOverflow)
{
    struct Row {
        int max;
        int progress;
        int percent;
    };
    const Row rows[] = {{227, 0, 0}, {3, 1, 33}, {3, 2, 66}, {1000, 768, 76}, {512, 512, 100},
                        {200000, 199936, 99}, {INT_MAX, INT_MAX - 1, 99}, {INT_MAX, INT_MAX, 100}};
    for (const Row& row : rows) {
        TCGauge gauge;
        gauge.SetMaxValue(row.max);
        gauge.SetProgress(row.progress);
        EXPECT_EQ(gauge.PercentDone(), row.percent) << row.progress << " of " << row.max;
    }
}

}  // namespace
