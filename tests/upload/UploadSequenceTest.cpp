// The Send File run from the image file to "Memory Flashed" or its first
// failure, and what clicks and close requests do while it runs.
#include "tests/upload/UploadFixture.h"
#include "tests/upload/EventCounter.h"

#include "platform/widgets/ScreenCursor.h"
#include "tests/support/BootLoaderWithHook.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

namespace {

const QColor Red{255, 0, 0};
const QColor Lime{0, 255, 0};
constexpr int InitialGaugeMax = 227;
constexpr int AllFrames = -1;

enum class OnDisk { Image, NoFile, Directory, Fifo };

struct UploadScenario {
    const char* name;
    int imageSize = 1000;
    OnDisk onDisk = OnDisk::Image;
    bool connected = true;
    std::function<void(sim::BootLoaderFaults&)> bootLoader = [](auto&) {};
    std::function<void()> line = [] {};  // faults of the adapter
    QStringList messageBoxes = {};
    QString statusUnderBox = {};        // what the link left in the status field while the box was up
    QString status;
    QColor colour;
    int gaugePosition;
    int gaugeMax;
    int framesSent = AllFrames;         // how many frames of the complete conversation went out
    std::string cutFrame = {};          // the part of the next frame that a short write took
};

void PrintTo(const UploadScenario& row, std::ostream* os)
{
    *os << row.name;
}

class UploadOutcomes : public ConnectedWindow, public ::testing::WithParamInterface<UploadScenario> {
protected:
    void place(const UploadScenario& row, const Image& image)
    {
        switch (row.onDisk) {
        case OnDisk::Image: writeImage(image); return;
        case OnDisk::NoFile: return;
        case OnDisk::Directory: ASSERT_TRUE(QDir().mkdir(QStringLiteral("T728K_01.ccy"))); return;
        case OnDisk::Fifo: ASSERT_EQ(::mkfifo("T728K_01.ccy", 0600), 0); return;
        }
    }
};

TEST_P(UploadOutcomes, EndAsTheOperatorIsTold)
{
    const UploadScenario& row = GetParam();
    const Image image = patternImage(static_cast<std::size_t>(row.imageSize));
    place(row, image);
    if (row.connected)
        connect();
    sim::BootLoaderFaults faults;
    row.bootLoader(faults);
    sim::attachBootLoader(faults);
    row.line();
    QStringList statusUnderBoxes;
    SetMessageBoxHandler([&](const QString& text) {
        messageBoxes << text;
        statusUnderBoxes << statusText();
    });

    sendFile();

    EXPECT_EQ(messageBoxes, row.messageBoxes);
    if (!row.statusUnderBox.isNull()) {
        EXPECT_EQ(statusUnderBoxes, QStringList{row.statusUnderBox});
    }
    EXPECT_EQ(statusText(), row.status);
    EXPECT_EQ(statusColour(), row.colour) << statusColour().name().toStdString();
    EXPECT_EQ(form->CGauge1->Progress(), row.gaugePosition);
    EXPECT_EQ(form->CGauge1->MaxValue(), row.gaugeMax);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);

    std::vector<std::string> expected = conversationFor(image);
    if (row.onDisk != OnDisk::Image)
        expected.clear();
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    if (!row.cutFrame.empty())
        expected.push_back(row.cutFrame);
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
}

// Frames of a 1000-byte image: "MyBoot", the page count, 257 per page (256 data
// bytes and the checksum), "R": 774 in all.
constexpr int PageFrames = 257;
constexpr int FramesBeforePage(int page) { return 2 + page * PageFrames; }

INSTANTIATE_TEST_SUITE_P(
    Succeeds, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "ThreePagesOf1000BytesAndTheRestDropped", .status = "Memory Flashed", .colour = Lime,
                       .gaugePosition = 768, .gaugeMax = 1000},
        UploadScenario{.name = "TwoWholePagesFillTheGauge", .imageSize = 512, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 512, .gaugeMax = 512},
        UploadScenario{.name = "NoWholePageStillFlushesAndSendsR", .imageSize = 255, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 0, .gaugeMax = 255},
        UploadScenario{.name = "AnEmptyImageKeepsTheGaugeMaximum", .imageSize = 0, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 0, .gaugeMax = InitialGaugeMax},
        UploadScenario{.name = "FourHundredPagesAreAllVerified", .imageSize = 400 * 256, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 400 * 256, .gaugeMax = 400 * 256},
        UploadScenario{.name = "AFullBufferOf781PagesIsAllVerified", .imageSize = 200000, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 781 * 256, .gaugeMax = 200000},
        UploadScenario{.name = "UpperCaseReadBackVerifies", .bootLoader = [](auto& f) { f.upperCaseReadback = true; },
                       .status = "Memory Flashed", .colour = Lime, .gaugePosition = 768, .gaugeMax = 1000},
        UploadScenario{.name = "StrayInputBeforeTheFlushIsDiscarded", .bootLoader = [](auto& f) { f.pendingBeforeFlush = "pending"; },
                       .status = "Memory Flashed", .colour = Lime, .gaugePosition = 768, .gaugeMax = 1000},
        // The flush gives up on input that never ends, and the read-back still follows.
        UploadScenario{.name = "ChatterThatWouldHoldTheFlushForeverIsCutOff",
                       .bootLoader = [](auto& f) { f.chatter = true; }, .status = "Memory Flashed", .colour = Lime,
                       .gaugePosition = 768, .gaugeMax = 1000}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailsAtTheHeader, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "NoDeviceConnected", .connected = false, .messageBoxes = {" No write 1"},
                       .statusUnderBox = "Connection Fail", .status = "Error No Header", .colour = Red,
                       .gaugePosition = 0, .gaugeMax = 1000, .framesSent = 0},
        UploadScenario{.name = "HeaderWriteRefused", .line = [] { sim::failCall(sim::Op::Write, 1, FtIoError); },
                       .messageBoxes = {" No write 1"}, .statusUnderBox = "Connection Fail",
                       .status = "Error No Header", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 0},
        UploadScenario{.name = "IdentityInLowerCase", .bootLoader = [](auto& f) { f.identity = "t728k1"; },
                       .messageBoxes = {" No Answer 1"}, .statusUnderBox = "Status Ok", .status = "Error No Header",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = 1000, .framesSent = 1},
        UploadScenario{.name = "NoBootLoaderAnswers", .bootLoader = [](auto& f) { f.silent = true; }, .messageBoxes = {" No Answer 1"},
                       .statusUnderBox = "Status Ok", .status = "Error No Header", .colour = Red, .gaugePosition = 0,
                       .gaugeMax = 1000, .framesSent = 1},
        UploadScenario{.name = "IdentityReadRefused", .line = [] { sim::failCall(sim::Op::Read, 1, FtIoError); },
                       .messageBoxes = {" No Answer 1"}, .statusUnderBox = " Status Not OK",
                       .status = "Error No Header", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 1}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailsAtThePageCount, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "LineEndAfterTheIdentity", .bootLoader = [](auto& f) { f.afterIdentity = "\r\n"; },
                       .messageBoxes = {" No Read NumPages"}, .statusUnderBox = "Status Ok",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 2},
        UploadScenario{.name = "PageCountWriteRefused", .line = [] { sim::failCall(sim::Op::Write, 2, FtIoError); },
                       .messageBoxes = {" No write NumPages"}, .statusUnderBox = "Connection Fail",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 1},
        UploadScenario{.name = "PageCountAcknowledgedWithLowerCaseO", .bootLoader = [](auto& f) { f.pageCountAck = 'o'; },
                       .messageBoxes = {" No Read NumPages"}, .statusUnderBox = "Status Ok",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 2}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailsInThePages, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "DataWriteRefusedAtByte10OfPage1",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(1) + 11, FtIoError); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 256 + 10, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(1) + 10},
        UploadScenario{.name = "DataWriteTakesOneOfTwoCharacters",
                       .line = [] { sim::shortWrite(FramesBeforePage(0) + 1, 1); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Comm Error", .status = "BootError3",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = 1000, .framesSent = FramesBeforePage(0),
                       .cutFrame = hexByte(patternImage(1)[0]).substr(0, 1)},
        UploadScenario{.name = "AdapterUnpluggedAtPage2",
                       .line = [] { sim::unplugAtWrite(FramesBeforePage(2) + 1); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 512, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(2)},
        UploadScenario{.name = "ChecksumWriteRefused",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(1), FtIoError); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 256, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(1) - 1},
        UploadScenario{.name = "Page1AcknowledgedWithX", .bootLoader = [](auto& f) { f.badAckPage = 1; f.badAck = 'X'; },
                       .messageBoxes = {" "}, .statusUnderBox = "Status Ok", .status = "BootError4", .colour = Red,
                       .gaugePosition = 512, .gaugeMax = 1000, .framesSent = FramesBeforePage(2)},
        UploadScenario{.name = "Page0NeverAcknowledged", .bootLoader = [](auto& f) { f.badAckPage = 0; f.badAck = 0; },
                       .messageBoxes = {" "}, .statusUnderBox = "Status Ok", .status = "BootError4", .colour = Red,
                       .gaugePosition = 256, .gaugeMax = 1000, .framesSent = FramesBeforePage(1)},
        UploadScenario{.name = "Page0AcknowledgementReadRefused",
                       .line = [] { sim::failCall(sim::Op::Read, 3, FtIoError); }, .messageBoxes = {" "},
                       .statusUnderBox = " Status Not OK", .status = "BootError4", .colour = Red,
                       .gaugePosition = 256, .gaugeMax = 1000, .framesSent = FramesBeforePage(1)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailsInTheVerification, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "VerifyCommandRefused",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(3) + 1, FtIoError); },
                       .status = "Error On Verify", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(3)},
        // Reads: identity, page-count acknowledgement, 3 page acknowledgements, the
        // flush's one empty read, then the blocks.
        UploadScenario{.name = "SecondReadBackBlockRefusedLeavesTheLinkReport",
                       .line = [] { sim::failCall(sim::Op::Read, 8, FtIoError); }, .status = " Status Not OK",
                       .colour = Red, .gaugePosition = 256, .gaugeMax = 1000},
        UploadScenario{.name = "ReadBackDiffersAtTheFirstByteOfPage1", .bootLoader = [](auto& f) { f.corruptReadbackAt = 256; },
                       .status = "Error On Verify Comp", .colour = Red, .gaugePosition = 256, .gaugeMax = 1000}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailsAtTheImageFile, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "NoFile", .onDisk = OnDisk::NoFile, .messageBoxes = {"T728K_01.ccy not found"},
                       .status = "Error No File", .colour = Red, .gaugePosition = 0, .gaugeMax = InitialGaugeMax},
        UploadScenario{.name = "ADirectory", .onDisk = OnDisk::Directory, .messageBoxes = {"T728K_01.ccy cannot be read"},
                       .status = "Error Read File", .colour = Red, .gaugePosition = 0, .gaugeMax = InitialGaugeMax},
        UploadScenario{.name = "AFifo", .onDisk = OnDisk::Fifo, .messageBoxes = {"T728K_01.ccy cannot be read"},
                       .status = "Error Read File", .colour = Red, .gaugePosition = 0, .gaugeMax = InitialGaugeMax},
        UploadScenario{.name = "OneByteMoreThanTheBuffer", .imageSize = 200001,
                       .messageBoxes = {"T728K_01.ccy is larger than 200000 bytes"}, .status = "Error File Size",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = InitialGaugeMax, .framesSent = 0}),
    [](const auto& info) { return std::string(info.param.name); });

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
void postClose(Tmainform& form)
{
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
}

struct MidRunEvent {
    const char* name;
    int atWrite;  // 0: just before the click on Send File
    std::function<void(Tmainform&)> post;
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
    QTimer::singleShot(0, form.get(), [&] {
        if (row.atWrite == 0)
            row.post(*form);
        sendFile();
        if (lastWindowClosed.isEmpty())
            QCoreApplication::exit(StillRunning);
    });
    const int loopStatus = QCoreApplication::exec();

    std::vector<std::string> expected = conversationFor(image);
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
    EXPECT_EQ(form->CGauge1->Progress(), row.gaugePosition);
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
        EXPECT_EQ(Connected, 1);
        EXPECT_EQ(form->StaticText2->text(), " Disconnect");
    }
}

constexpr int PageStreamWrite = FramesBeforePage(1) + 40;  // the 40th data byte of page 1
constexpr int PageStreamByte = 256 + 40;
constexpr int VerifyCommandWrite = FramesBeforePage(3) + 1;

INSTANTIATE_TEST_SUITE_P(
    Rows, EventsDuringARun,
    ::testing::Values(
        MidRunEvent{"SendFileClickIsIgnored", PageStreamWrite, [](Tmainform& f) { postClick(f.StaticText1); }, false,
                    AllFrames, 768},
        MidRunEvent{"ConnectClickIsIgnored", PageStreamWrite, [](Tmainform& f) { postClick(f.StaticText2); }, false,
                    AllFrames, 768},
        // The pump right after the write delivers the request: no frame follows it.
        MidRunEvent{"ExitClickStopsTheRunThenCloses", PageStreamWrite, [](Tmainform& f) { postClick(f.StaticText5); },
                    true, PageStreamWrite, PageStreamByte},
        MidRunEvent{"CloseRequestStopsTheRunThenCloses", PageStreamWrite, postClose, true, PageStreamWrite,
                    PageStreamByte},
        MidRunEvent{"CloseRequestBeforeTheFirstFrame", 0, postClose, true, 0, 0},
        // Delivered by the pump after the first byte compared.
        MidRunEvent{"CloseRequestDuringTheVerification", VerifyCommandWrite, postClose, true, AllFrames, 1}),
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
    EXPECT_EQ(form->CGauge1->MaxValue(), 600);
}

}  // namespace
