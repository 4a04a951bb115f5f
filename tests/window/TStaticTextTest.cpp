// The static text as a push button: which mouse gestures count as a click.
#include "platform/widgets/TStaticText.h"
#include "tests/support/RowName.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Sends mouse input to a shown window holding one button and counts the Click signals that come
// out. Each table row pairs a gesture with the number of signals it should give, and the test
// attaches its spy before performing the gesture. Points are given in the button's coordinates and
// mapped to the window. With the button 87 pixels wide in a window of 300, x = 10 is on the button
// and x = 200 is beside it but still in the window.
const QPoint Inside(10, 10);
const QPoint Outside(200, 10);

struct Gesture {
    const char* given;
    std::function<void(TStaticText&)> perform;
    int clicks;
};

void PrintTo(const Gesture& gesture, std::ostream* out)
{
    *out << gesture.given;
}

class StaticTextGesture : public ::testing::TestWithParam<Gesture> {
protected:
    void SetUp() override
    {
        window.resize(300, 40);
        button.setGeometry(0, 0, 87, 20);
        window.show();
        // The gestures go to the native window, which windowHandle() returns only once showing has
        // created it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    // Declared after `window` so that it is destroyed first and leaves its parent; otherwise the
    // parent would try to delete a member.
    TStaticText button{QStringLiteral("   Connect"), &window};
};

TEST_P(StaticTextGesture, CountsAsTheExpectedNumberOfClicks)
{
    QSignalSpy clicks(&button, &TStaticText::Click);
    GetParam().perform(button);
    EXPECT_EQ(clicks.count(), GetParam().clicks);
}

// Through the window, as the platform delivers them, so that a double click
// arrives as press, release, press, double click, release.
QWindow* windowOf(TStaticText& button)
{
    return button.window()->windowHandle();
}

QPoint inWindow(TStaticText& button, QPoint point)
{
    return button.mapTo(button.window(), point);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, StaticTextGesture,
    ::testing::Values(
        Gesture{"a left press and release over it",
                [](TStaticText& b) { QTest::mouseClick(windowOf(b), Qt::LeftButton, {}, inWindow(b, Inside)); }, 1},
        Gesture{"a release away from it",
                [](TStaticText& b) {
                    // Qt keeps sending mouse events to the widget that took the press, so the
                    // release at x = 200 still reaches the button and must be told apart by its
                    // position.
                    QTest::mousePress(windowOf(b), Qt::LeftButton, {}, inWindow(b, Inside));
                    QTest::mouseRelease(windowOf(b), Qt::LeftButton, {}, inWindow(b, Outside));
                },
                0},
        Gesture{"a right-button click",
                [](TStaticText& b) { QTest::mouseClick(windowOf(b), Qt::RightButton, {}, inWindow(b, Inside)); }, 0},
        Gesture{"a double click",
                [](TStaticText& b) { QTest::mouseDClick(windowOf(b), Qt::LeftButton, {}, inWindow(b, Inside)); }, 1},
        Gesture{"two separate clicks",
                [](TStaticText& b) {
                    // Two full press and release pairs count twice, while the double click above
                    // counts once.
                    QTest::mouseClick(windowOf(b), Qt::LeftButton, {}, inWindow(b, Inside));
                    QTest::mouseClick(windowOf(b), Qt::LeftButton, {}, inWindow(b, Inside));
                },
                2}),
    RowName());

}  // namespace
