// The three buttons driven by the mouse, and every way of closing the window.
#include "platform/sim/BootLoader.h"
#include "platform/widgets/TCGauge.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RowName.h"
#include "upload/ImageFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>

namespace {

using sim::Op;

std::size_t countOf(Op op)
{
    return std::ranges::count(sim::calls(), op, &sim::Call::op);
}

// The window shown on the simulated adapter, started in a folder of its own.
class ShownWindow : public WindowOnSimulatedAdapter {
protected:
    void SetUp() override
    {
        WindowOnSimulatedAdapter::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        QDir::setCurrent(QDir::rootPath());
        WindowOnSimulatedAdapter::TearDown();
    }

    // An image file of `size` varied bytes in the window's folder.
    QByteArray writeImage(int size)
    {
        QByteArray image(size, '\0');
        for (int i = 0; i < size; ++i)
            image[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
        QFile file(QString::fromLatin1(ImageFileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
        return image;
    }

    void click(TStaticText* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }

    QTemporaryDir folder;
};

TEST_F(ShownWindow, ConnectShowsTheAdapterAndOffersDisconnect)
{
    click(form->StaticText2);

    EXPECT_EQ(statusText(), "Zelkoran PortLink");
    EXPECT_EQ(form->StaticText2->text(), " Disconnect");
    EXPECT_EQ(form->Connected, 1);
}

// The status field is editable: a report of the text it showed before the
// operator typed there shows that text again.
TEST_F(ShownWindow, ReportsOverWhatTheOperatorTyped)
{
    click(form->StaticText2);
    QTest::keyClicks(form->Edit1, "x");
    ASSERT_EQ(statusText(), "Zelkoran PortLinkx");

    click(form->StaticText2);
    click(form->StaticText2);

    EXPECT_EQ(statusText(), "Zelkoran PortLink");
}

TEST_F(ShownWindow, DisconnectReleasesTheAdapterAndOffersConnectAgain)
{
    click(form->StaticText2);
    click(form->StaticText2);

    EXPECT_EQ(form->StaticText2->text(), "   Connect");
    EXPECT_EQ(countOf(Op::Close), 1u);
    EXPECT_EQ(form->Connected, 0);
}

TEST_F(ShownWindow, SendFileFlashesTheImageUpToItsLastWholePage)
{
    const auto bootLoader = sim::attachBootLoader();
    const QByteArray image = writeImage(40 * 256 + 100);
    click(form->StaticText2);

    click(form->StaticText1);

    EXPECT_EQ(statusText(), "Memory Flashed");
    EXPECT_EQ(statusColour(), StatusLime);
    EXPECT_EQ(form->CGauge1->MaxValue(), image.size());
    EXPECT_EQ(form->CGauge1->Progress(), 40 * 256);
    EXPECT_EQ(bootLoader->storedImage(), image.first(qsizetype{40} * 256).toStdString());
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageBoxes.join(u'|').toStdString();
}

// The next toggle's failure to open: the open after those already made.
void failNextOpen()
{
    sim::failCall(Op::Open, static_cast<int>(countOf(Op::Open)) + 1, FtDeviceNotOpened);
}

void failWriteWhileConnected(Tmainform& form)
{
    sim::failCall(Op::Write, static_cast<int>(countOf(Op::Write)) + 1, FtIoError);
    form.TxCount = 1;
    form.WriteToUsb();
}

void toggle(Tmainform& form)
{
    QTest::mouseClick(form.StaticText2, Qt::LeftButton, {}, QPoint(10, 10));
}

// What the toggle offers after a click: the caption changes only when the link does.
struct Toggle {
    const char* given;
    std::function<void(Tmainform&)> before;
    std::function<void()> faults;
    const char* caption;
};

void PrintTo(const Toggle& row, std::ostream* out)
{
    *out << row.given;
}

const Toggle Toggles[] = {
    {"the listing fails", [](Tmainform&) {}, [] { sim::failCall(Op::ListDevices, 1, FtIoError); }, "   Connect"},
    {"the open fails", [](Tmainform&) {}, failNextOpen, "   Connect"},
    {"the connection succeeds", [](Tmainform&) {}, [] {}, " Disconnect"},
    {"the link was connected", toggle, [] {}, "   Connect"},
    {"a write error left the link open and the open fails",
     [](Tmainform& form) {
         toggle(form);
         failWriteWhileConnected(form);
     },
     failNextOpen, " Disconnect"},
};

class ToggleCaption : public ShownWindow, public ::testing::WithParamInterface<Toggle> {};

TEST_P(ToggleCaption, OffersWhatTheNextClickDoes)
{
    GetParam().before(*form);
    GetParam().faults();

    toggle(*form);

    EXPECT_EQ(form->StaticText2->text(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(When, ToggleCaption, ::testing::ValuesIn(Toggles), RowName());

// One way of closing the window, as the operator would take it.
struct CloseWay {
    const char* given;
    std::function<void(Tmainform&)> close;
};

void PrintTo(const CloseWay& way, std::ostream* out)
{
    *out << way.given;
}

const CloseWay CloseWays[] = {
    {"the Exit button", [](Tmainform& form) { QTest::mouseClick(form.StaticText5, Qt::LeftButton, {}, QPoint(10, 10)); }},
    {"the close operation", [](Tmainform& form) { form.close(); }},
    // The window system's close request, as the title bar's close box sends it.
    {"the close box", [](Tmainform& form) { form.windowHandle()->close(); }},
    {"Alt+F4", [](Tmainform& form) { QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier); }},
};

class ClosingTheWindow : public ShownWindow, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosingTheWindow, WhileConnectedReleasesTheAdapterOnce)
{
    click(form->StaticText2);
    ASSERT_EQ(form->Connected, 1);

    GetParam().close(*form);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Connected, 0);
    EXPECT_EQ(countOf(Op::Close), 1u);
    EXPECT_EQ(sim::openHandleCount(), 0u);
    // A second request finds nothing left to release.
    form->close();
    EXPECT_EQ(countOf(Op::Close), 1u);
}

TEST_P(ClosingTheWindow, WhileNotConnectedCallsNoDriverOperation)
{
    GetParam().close(*form);

    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(sim::calls().empty()) << sim::describe(sim::calls().front());
}

TEST_P(ClosingTheWindow, AfterADisconnectCallsNoDriverOperation)
{
    click(form->StaticText2);
    click(form->StaticText2);
    const std::size_t callsBefore = sim::calls().size();

    GetParam().close(*form);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(sim::calls().size(), callsBefore) << sim::describe(sim::calls().back());
}

INSTANTIATE_TEST_SUITE_P(By, ClosingTheWindow, ::testing::ValuesIn(CloseWays), RowName());

}  // namespace
