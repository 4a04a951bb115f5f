// The progress bar as drawn: border, background, bar in proportion, percentage text.
#include "platform/widgets/GaugeBar.h"
#include "tests/support/QtPrinters.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QColor Black{0, 0, 0};
const QColor Teal{0, 128, 128};
const QColor Aqua{0, 255, 255};

struct Drawing {
    int progress;      // the percentage shown
    int lastBarPixel;  // the rightmost aqua column, -1 for none
};

void PrintTo(const Drawing& drawing, std::ostream* out)
{
    *out << drawing.progress << '%';
}

class GaugeDrawing : public ::testing::TestWithParam<Drawing> {
protected:
    // The bar at the window's size, 323 x 23: 321 pixels inside its border.
    QImage drawn()
    {
        gauge.resize(323, 23);
        gauge.SetPercent(GetParam().progress);
        return gauge.grab().toImage();
    }

    GaugeBar gauge;
};

// Well above the centred text, so only the bar and background show there.
constexpr int Row = 3;

TEST_P(GaugeDrawing, FillsTheBarInProportionWithinABlackBorder)
{
    const QImage image = drawn();
    ASSERT_EQ(image.size(), QSize(323, 23));

    for (const QPoint corner : {QPoint(0, 0), QPoint(322, 0), QPoint(0, 22), QPoint(322, 22), QPoint(161, 0), QPoint(161, 22)})
        EXPECT_EQ(image.pixelColor(corner), Black) << "border at " << ::testing::PrintToString(corner);

    const int last = GetParam().lastBarPixel;
    for (int x = 1; x <= 321; ++x) {
        const QColor expected = x <= last ? Aqua : Teal;
        ASSERT_EQ(image.pixelColor(x, Row), expected) << "first wrong pixel at x = " << x;
    }
}

TEST_P(GaugeDrawing, WritesThePercentageInTheCentre)
{
    const QImage image = drawn();
    // Text pixels are the only ones that are neither bar, background nor border.
    int textPixels = 0;
    for (int y = 1; y < 22; ++y)
        for (int x = 1; x < 322; ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour != Aqua && colour != Teal) {
                ++textPixels;
                EXPECT_NEAR(x, 161, 20) << "text pixel at " << x << ',' << y;
            }
        }
    EXPECT_GT(textPixels, 10);
}

INSTANTIATE_TEST_SUITE_P(Progress, GaugeDrawing,
                         ::testing::Values(Drawing{0, 0}, Drawing{50, 160}, Drawing{100, 321}),
                         [](const auto& info) { return std::to_string(info.param.progress) + "Percent"; });

}  // namespace
