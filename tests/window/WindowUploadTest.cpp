// Send File in the window: the window shows what the upload reports, and hands
// the clicks and close requests that a run's event pumps deliver to the form,
// which neither interleaves them with the run nor releases the link under it.
#include "platform/sim/BootLoader.h"
#include "platform/widgets/ScreenCursor.h"
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/WindowFixture.h"
#include "tests/window/EventCounter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace {

const QColor Red{255, 0, 0};
const QColor Lime{0, 255, 0};
constexpr int InitialGaugeMax = 227;
constexpr int AllFrames = -1;

struct Shown {
    const char* name;
    int imageSize = 1000;
    std::function<void(sim::BootLoaderFaults&)> bootLoader = [](auto&) {};
    QStringList messageBoxes = {};
    QString status;
    QColor colour;
    int gaugePosition;
    int gaugeMax;
    int framesSent = AllFrames;
};

void PrintTo(const Shown& row, std::ostream* os)
{
    *os << row.name;
}

class WindowShows : public ConnectedWindow, public ::testing::WithParamInterface<Shown> {};

TEST_P(WindowShows, WhatTheUploadReports)
{
    const Shown& row = GetParam();
    const Image image = patternImage(static_cast<std::size_t>(row.imageSize));
    writeImage(image);
    connect();
    sim::BootLoaderFaults faults;
    row.bootLoader(faults);
    sim::attachBootLoader(faults);

    sendFile();

    EXPECT_EQ(messageBoxes, row.messageBoxes);
    EXPECT_EQ(statusText(), row.status);
    EXPECT_EQ(statusColour(), row.colour) << statusColour().name().toStdString();
    EXPECT_EQ(form->Form.CGauge1.Progress(), row.gaugePosition);
    EXPECT_EQ(form->Form.CGauge1.MaxValue(), row.gaugeMax);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
    std::vector<std::string> expected = conversationFor(image);
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowShows,
    ::testing::Values(
        Shown{.name = "ThreePagesFlashed", .status = "Memory Flashed", .colour = Lime, .gaugePosition = 768,
              .gaugeMax = 1000},
        // The gauge ignores a maximum of 0.
        Shown{.name = "AnEmptyImageKeepsTheGaugeMaximum", .imageSize = 0, .status = "Memory Flashed", .colour = Lime,
              .gaugePosition = 0, .gaugeMax = InitialGaugeMax},
        Shown{.name = "IdentityInLowerCaseWithItsBox", .bootLoader = [](auto& f) { f.identity = "t728k1"; },
              .messageBoxes = {" No Answer 1"}, .status = "Error No Header", .colour = Red, .gaugePosition = 0,
              .gaugeMax = 1000, .framesSent = 1},
        Shown{.name = "ReadBackDiffersAtTheFirstByteOfPage1", .bootLoader = [](auto& f) { f.corruptReadbackAt = 256; },
              .status = "Error On Verify Comp", .colour = Red, .gaugePosition = 256, .gaugeMax = 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedWindow, ShowsAMissingFileInABoxAndRed)
{
    connect();

    sendFile();

    EXPECT_EQ(messageBoxes, QStringList{"T728K_01.ccy not found"});
    EXPECT_EQ(statusText(), "Error No File");
    EXPECT_EQ(statusColour(), Red);
    EXPECT_EQ(form->Form.CGauge1.MaxValue(), InitialGaugeMax);
    EXPECT_TRUE(sim::writtenFrames().empty());
}

// A click as the operator makes it; the run's next event pump delivers it.
void postClick(QWidget* control)
{
    const QPointF centre = QRectF(control->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(control, new QMouseEvent(type, centre, control->mapToGlobal(centre), Qt::LeftButton,
                                                             type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                             Qt::NoModifier));
}

// The close box, Alt+F4 and the system menu all ask the window to close.
void postClose(MainWindow& form)
{
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the slot object and deletes it
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
}

struct MidRunEvent {
    const char* name;
    int atWrite;  // the write whose next pump delivers the event
    std::function<void(MainWindow&)> post;
    bool windowCloses;
    int framesSent;     // of the complete conversation of a 1000-byte image
    int gaugePosition;  // bytes sent, or verified, when the run ended
};

void PrintTo(const MidRunEvent& row, std::ostream* os)
{
    *os << row.name;
}

class EventsDuringARun : public ConnectedWindow, public ::testing::WithParamInterface<MidRunEvent> {};

TEST_P(EventsDuringARun, NeverInterleaveWithTheRunNorReleaseTheLinkUnderIt)
{
    const MidRunEvent& row = GetParam();
    const Image image = patternImage(1000);
    writeImage(image);
    connect();
    sim::setPeer(std::make_shared<BootLoaderWithHook>(row.atWrite, [&] { row.post(*form); }));

    // Clicked from the event loop, as the operator does: closing the main window
    // ends the loop with status 0; a window left open leaves it running.
    constexpr int StillRunning = 1;
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the slot object and deletes it
    QTimer::singleShot(0, form.get(), [&] {
        sendFile();
        if (lastWindowClosed.isEmpty())
            QCoreApplication::exit(StillRunning);
    });
    const int loopStatus = QCoreApplication::exec();

    std::vector<std::string> expected = conversationFor(image);
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
    EXPECT_EQ(form->Form.CGauge1.Progress(), row.gaugePosition);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
    if (row.windowCloses) {
        EXPECT_EQ(loopStatus, 0);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(callsOf(sim::Op::Close).size(), 1u);
        EXPECT_EQ(sim::openHandleCount(), 0u);
    } else {
        EXPECT_EQ(loopStatus, StillRunning);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(statusText(), "Memory Flashed");
        EXPECT_EQ(callsOf(sim::Op::Close).size(), 0u);
        EXPECT_EQ(form->Form.Connected, 1);
        EXPECT_EQ(form->StaticText2->text(), " Disconnect");
    }
}

constexpr int PageStreamWrite = FramesBeforePage(1) + 40;  // the 40th data byte of page 1
constexpr int PageStreamByte = 256 + 40;

INSTANTIATE_TEST_SUITE_P(
    Rows, EventsDuringARun,
    ::testing::Values(
        MidRunEvent{"SendFileClickIsIgnored", PageStreamWrite, [](MainWindow& f) { postClick(f.StaticText1); }, false,
                    AllFrames, 768},
        // The pump right after the write delivers the request: no frame follows it.
        MidRunEvent{"ExitClickStopsTheRunThenCloses", PageStreamWrite, [](MainWindow& f) { postClick(f.StaticText5); },
                    true, PageStreamWrite, PageStreamByte},
        MidRunEvent{"CloseRequestStopsTheRunThenCloses", PageStreamWrite, postClose, true, PageStreamWrite,
                    PageStreamByte}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedWindow, ShowsTheHourglassWhileItRuns)
{
    writeImage(patternImage(1000));
    connect();
    ScreenCursor duringRun = ScreenCursor::Default;
    sim::setPeer(std::make_shared<BootLoaderWithHook>(100, [&] { duringRun = CurrentScreenCursor(); }));

    sendFile();

    EXPECT_EQ(duringRun, ScreenCursor::HourGlass);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
}

TEST_F(ConnectedWindow, RepaintsTheStatusFieldPerPageNotPerByte)
{
    writeImage(patternImage(1000));
    connect();
    QCoreApplication::processEvents();
    const EventCounter paints(*form->Edit1, QEvent::Paint);

    sendFile();

    // Each of the 768 byte writes and 768 compared bytes reports the text and
    // colour already shown; only "Status Ok" and "No Error Detected" alternate.
    EXPECT_LE(paints.count, 3 * 2 + 2);
    EXPECT_EQ(statusText(), "Memory Flashed");
}

TEST_F(ConnectedWindow, ASecondRunAfterAFailureReloadsTheFileAndStartsWithMyBoot)
{
    writeImage(patternImage(1000));
    connect();
    sim::BootLoaderFaults refusesPage1;
    refusesPage1.badAckPage = 1;
    refusesPage1.badAck = 'X';
    sim::attachBootLoader(refusesPage1);
    sendFile();
    ASSERT_EQ(statusText(), "BootError4");
    const std::size_t firstRunFrames = sim::writtenFrames().size();

    const Image changed = patternImage(600);
    writeImage(changed);
    sim::attachBootLoader();
    sendFile();

    EXPECT_TRUE(sameFrames(framesFrom(firstRunFrames), conversationFor(changed)));
    EXPECT_EQ(statusText(), "Memory Flashed");
    EXPECT_EQ(statusColour(), Lime);
    EXPECT_EQ(form->Form.CGauge1.MaxValue(), 600);
}

}  // namespace
