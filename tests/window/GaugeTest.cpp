// How often the progress bar repaints as the gauge moves.
#include "form/TCGauge.h"
#include "platform/widgets/GaugeBar.h"
#include "tests/window/EventCounter.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(GaugeBar, RepaintsOnlyWhenThePercentageMoves)
{
    constexpr int Steps = 20000;
    TCGauge values;
    values.SetMaxValue(Steps);
    GaugeBar bar;
    bar.resize(323, 23);
    bar.show();
    QApplication::processEvents();
    const EventCounter paints(bar, QEvent::Paint);

    // The upload moves the gauge by one per byte and pumps events after each.
    for (int step = 1; step <= Steps; ++step) {
        values.SetProgress(values.Progress() + 1);
        bar.SetPercent(values.PercentDone());
        QApplication::processEvents();
    }

    // One repaint per percent: 0% to 100%.
    EXPECT_EQ(paints.count, 100);
    EXPECT_EQ(bar.Percent(), 100);
}

}  // namespace
