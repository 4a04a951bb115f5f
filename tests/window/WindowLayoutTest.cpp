// The window as it first appears: texts, colours, fonts, places and focus.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/QtPrinters.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the main window's look, layout and focus as it stands right after being shown. The
// fixture builds a fresh form for each test, activates it and waits until it is active, which the
// focus and keyboard checks depend on. Properties are read from the widgets themselves, but the
// caption test grabs each button and searches the drawn pixels. A parameterised fixture on top
// finds one control by its object name and checks its rectangle, also after resizing. The last
// test builds its own form, because there the application's Run has to show it.
const QColor Black{0, 0, 0};
const QColor Lime{0, 255, 0};

// The main window shown and active, as right after start-up.
class StartedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<MainWindow>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::unique_ptr<MainWindow> form;
};

TEST_F(StartedWindow, ShowsTheStartState)
{
    EXPECT_EQ(form->windowTitle(), "Zelkoran T728K su Nerix88 UpLoader");
    EXPECT_EQ(form->palette().color(QPalette::Window), Black);
    EXPECT_TRUE(form->autoFillBackground());

    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_FALSE(form->Edit1->isReadOnly());
    EXPECT_TRUE(form->Edit1->hasFrame());
    EXPECT_EQ(form->Edit1->palette().color(QPalette::Base), Black);
    EXPECT_EQ(form->Edit1->palette().color(QPalette::Text), Lime);

    EXPECT_EQ(form->StaticText2->text(), "   Connect");
    EXPECT_EQ(form->StaticText1->text(), "   Send File");
    EXPECT_EQ(form->StaticText5->text(), "      Exit");

    EXPECT_EQ(form->Form.CGauge1.MinValue(), 0);
    EXPECT_EQ(form->Form.CGauge1.MaxValue(), 227);
    EXPECT_EQ(form->Form.CGauge1.Progress(), 0);
    EXPECT_EQ(form->CGauge1->Percent(), 0);

    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(StartedWindow, DrawsTheButtonsAsRaisedLimeOnBlackTexts)
{
    for (TStaticText* button : {form->StaticText5, form->StaticText2, form->StaticText1}) {
        // Adds the button's caption to a failure message, since the loop checks three buttons with
        // the same lines.
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->palette().color(QPalette::Window), Black);
        EXPECT_EQ(button->palette().color(QPalette::WindowText), Lime);
        EXPECT_TRUE(button->autoFillBackground());
        EXPECT_EQ(button->frameShape(), QFrame::WinPanel);
        EXPECT_EQ(button->frameShadow(), QFrame::Raised);
        // The mask drops the vertical alignment bits, so only the horizontal part is compared.
        EXPECT_EQ(button->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_EQ(button->font().pixelSize(), 13);
    }
    EXPECT_EQ(form->Bevel2->frameShape(), QFrame::Box);
    EXPECT_EQ(form->Bevel2->frameShadow(), QFrame::Sunken);
}

// The first lime pixels of a drawn caption: its leftmost column and top row.
QPoint captionStart(TStaticText* button)
{
    const QImage image = button->grab().toImage();
    // Starts just past the right and bottom edges so that a matching pixel can only lower it. If
    // no lime is found, the image's width and height come back, far from the expected start.
    QPoint start(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Antialiasing darkens lime towards black at the edges of letters, so a range is
            // accepted: (0, 180, 0) counts, (0, 100, 0) does not.
            const QColor colour = image.pixelColor(x, y);
            if (colour.green() > 128 && colour.red() < 64 && colour.blue() < 64)
                start = QPoint(std::min(start.x(), x), std::min(start.y(), y));
        }
    // The smallest x and the smallest y are taken separately, so this point need not be a drawn
    // pixel itself.
    return start;
}

// Inside the two-pixel edge, at the top left, moved right by the leading blanks only.
TEST_F(StartedWindow, PlacesEachCaptionByItsLeadingBlanks)
{
    for (TStaticText* button : {form->StaticText5, form->StaticText2, form->StaticText1}) {
        SCOPED_TRACE(button->text().toStdString());
        const QString caption = button->text();
        // The trimmed text is looked up in the full caption to find where it begins. In "
        // Connect" that is index 3, which leaves three blanks.
        const QString blanks = caption.left(caption.indexOf(caption.trimmed()));
        const QFontMetrics metrics(button->font());
        const int edge = button->frameWidth();
        const QPoint start = captionStart(button);
        // The left bearing is the gap between the pen position and the ink of the first letter.
        // One pixel of tolerance absorbs rounding and faint edge pixels.
        EXPECT_NEAR(start.x(), edge + metrics.horizontalAdvance(blanks) + metrics.leftBearing(caption.trimmed()[0]), 1);
        // The baseline lies one ascent below the edge, and capitals rise by capHeight above it;
        // the difference is the empty space over the first letter.
        EXPECT_NEAR(start.y(), edge + metrics.ascent() - metrics.capHeight(), 1);
    }
}

TEST_F(StartedWindow, WritesInASansSerifOfElevenPixels)
{
    // QFontInfo describes the font actually found, whereas QFont would only repeat the request, so
    // a missing font and its substitute are noticed here.
    EXPECT_EQ(QFontInfo(form->font()).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 11);
    // The gauge and the status field take the window's font.
    EXPECT_EQ(form->CGauge1->font(), form->font());
    EXPECT_EQ(form->Edit1->font(), form->font());
}

TEST_F(StartedWindow, TabNeverReachesTheButtons)
{
    for (TStaticText* button : {form->StaticText5, form->StaticText2, form->StaticText1})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    // The focus chain is a ring. With no other control accepting Tab, it leads back to the edit,
    // and both directions are tried.
    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
}

TEST_F(StartedWindow, KeepsWhatTheOperatorTypes)
{
    QTest::keyClicks(form->Edit1, "note");
    EXPECT_EQ(form->Edit1->text(), "note");
}

// Later controls lie above earlier ones: the edit and the buttons above the
// bevel and the gauge, the gauge above the bevel.
TEST_F(StartedWindow, StacksTheControlsInCreationOrder)
{
    const QList<QWidget*> expected = {form->Bevel2, form->CGauge1, form->Edit1,
                                      form->StaticText5, form->StaticText2, form->StaticText1};
    // Qt keeps child widgets in stacking order, with raise() moving one to the end of the list, so
    // children() shows which control lies on top. The cast skips children that are not widgets.
    QList<QWidget*> stacked;
    for (QObject* child : form->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            stacked << widget;
    EXPECT_EQ(stacked, expected);
}

struct Placement {
    const char* control;
    QRect geometry;
};

void PrintTo(const Placement& placement, std::ostream* out)
{
    *out << placement.control;
}

// StartedWindow is already a gtest Test, so the parameter is added through the interface alone.
class ControlPlacement : public StartedWindow, public ::testing::WithParamInterface<Placement> {
protected:
    // Relies on each control's object name matching the name in its row; findChild returns null if
    // none does.
    QWidget* control() const { return form->findChild<QWidget*>(QString::fromLatin1(GetParam().control)); }
};

TEST_P(ControlPlacement, SitsAtItsPlaceInTheClientArea)
{
    // Stops here on an unknown name, before the pointer is used.
    ASSERT_NE(control(), nullptr);
    EXPECT_EQ(control()->geometry(), GetParam().geometry);
}

TEST_P(ControlPlacement, KeepsItsPlaceWhenTheWindowIsResized)
{
    // Tries a size larger than the layout and then one smaller. A layout or anchoring would shift
    // or stretch controls such as StaticText5, which starts at x = 426, far beyond a width of 200.
    form->resize(900, 300);
    EXPECT_EQ(control()->geometry(), GetParam().geometry);
    form->resize(200, 40);
    EXPECT_EQ(control()->geometry(), GetParam().geometry);
}

TEST_P(ControlPlacement, FitsInsideTheClientArea)
{
    // Touching the edge is allowed. Bevel2 reaches furthest, to 4 + 491 = 495 across and 4 + 69 =
    // 73 down, so the client area needs at least 495 x 73.
    EXPECT_TRUE(form->rect().contains(control()->geometry()));
}

INSTANTIATE_TEST_SUITE_P(Layout, ControlPlacement,
                         ::testing::Values(Placement{"Bevel2", {4, 4, 491, 69}},
                                           Placement{"CGauge1", {164, 12, 323, 23}},
                                           Placement{"Edit1", {12, 12, 141, 21}},
                                           Placement{"StaticText5", {426, 44, 61, 20}},
                                           Placement{"StaticText2", {14, 42, 87, 20}},
                                           Placement{"StaticText1", {164, 42, 87, 20}}),
                         [](const auto& info) { return std::string(info.param.control); });

// The start-up's run shows the window centred on its screen.
TEST(ApplicationRun, ShowsTheMainWindowCentredOnTheScreen)
{
    MainWindow form;
    QPoint shownCentre;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the slot object and deletes it
    QTimer::singleShot(0, &form, [&] {
        shownCentre = form.geometry().center();
        form.close();
    });
    static_cast<Application*>(qApp)->Run(form);

    const QPoint screenCentre = form.screen()->availableGeometry().center();
    EXPECT_LE((shownCentre - screenCentre).manhattanLength(), 1);
}

}  // namespace
