// The three buttons driven by the mouse, and every way of closing the window.
#include "platform/sim/BootLoader.h"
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
    EXPECT_EQ(form->Form.Connected, 1);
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
    EXPECT_EQ(form->Form.Connected, 0);
}

TEST_F(ShownWindow, SendFileFlashesTheImageUpToItsLastWholePage)
{
    const auto bootLoader = sim::attachBootLoader();
    const QByteArray image = writeImage(40 * 256 + 100);
    click(form->StaticText2);

    click(form->StaticText1);

    EXPECT_EQ(statusText(), "Memory Flashed");
    EXPECT_EQ(statusColour(), StatusLime);
    EXPECT_EQ(form->Form.CGauge1.MaxValue(), image.size());
    EXPECT_EQ(form->Form.CGauge1.Progress(), 40 * 256);
    EXPECT_EQ(bootLoader->storedImage(), image.first(qsizetype{40} * 256).toStdString());
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageBoxes.join(u'|').toStdString();
}

// One way of closing the window, as the operator would take it.
struct CloseWay {
    const char* given;
    std::function<void(MainWindow&)> close;
};

void PrintTo(const CloseWay& way, std::ostream* out)
{
    *out << way.given;
}

const CloseWay CloseWays[] = {
    {"the Exit button", [](MainWindow& form) { QTest::mouseClick(form.StaticText5, Qt::LeftButton, {}, QPoint(10, 10)); }},
    {"the close operation", [](MainWindow& form) { form.close(); }},
    // The window system's close request, as the title bar's close box sends it.
    {"the close box", [](MainWindow& form) { form.windowHandle()->close(); }},
    {"Alt+F4", [](MainWindow& form) { QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier); }},
};

class ClosingTheWindow : public ShownWindow, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosingTheWindow, WhileConnectedReleasesTheAdapterOnce)
{
    click(form->StaticText2);
    ASSERT_EQ(form->Form.Connected, 1);

    GetParam().close(*form);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Form.Connected, 0);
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
