// The real error box over the window: the operator selects its text with the
// mouse, copies it with Ctrl+C, and closes the box with the keyboard.
#include "platform/widgets/TStaticText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RowName.h"
#include "tests/support/WindowFixture.h"
#include "tests/window/ModalBoxOperator.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Send File in a folder without an image raises this box.
const QString MissingImageText = QStringLiteral("T728K_01.ccy not found");

// The window shown in an empty folder, its boxes shown for real.
class ErrorBoxOverTheWindow : public WindowOnSimulatedAdapter {
protected:
    void SetUp() override
    {
        WindowOnSimulatedAdapter::SetUp();
        // With an empty handler the error comes up as a real QMessageBox, which the tests need to
        // operate.
        SetMessageBoxHandler({});
        ASSERT_TRUE(folder.isValid());
        // The working directory belongs to the whole process. A fresh temporary folder holds no
        // image, so Send File is bound to miss it.
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Text left by an earlier test would otherwise let the copy test pass without a copy.
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        // Leaves the temporary folder before the destructor of `folder`, which runs after
        // TearDown, removes it.
        QDir::setCurrent(QDir::rootPath());
        WindowOnSimulatedAdapter::TearDown();
    }

    // Clicks Send File and lets `operate` work the box it raises.
    void sendFileAndOperateTheBox(const std::function<void(QMessageBox&)>& operate)
    {
        // Must exist before the click: the click blocks while the box is up, and the operator's
        // timer works the box from inside that nested event loop. The two flags are copied out
        // afterwards because the operator dies with this function.
        ModalBoxOperator boxOperator(operate);
        QTest::mouseClick(form->StaticText1, Qt::LeftButton, {}, QPoint(10, 10));
        boxSeen = boxOperator.boxSeen;
        leftOpen = boxOperator.leftOpen;
    }

    QTemporaryDir folder;
    bool boxSeen = false;
    bool leftOpen = false;
};

TEST_F(ErrorBoxOverTheWindow, KeepsItsLookOfATitledTextWithOnlyAnOkButton)
{
    QString title;
    QString text;
    // Starts as something other than the expected NoIcon, so the check passes only if the lambda
    // has read the real icon.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QStringList buttons;
    sendFileAndOperateTheBox([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        // An ampersand marks a keyboard mnemonic in a button's text. It is removed so that "&OK"
        // and "OK" compare alike.
        for (const QAbstractButton* button : box.buttons())
            buttons << button->text().remove(u'&');
    });

    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, MissingImageText);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(ErrorBoxOverTheWindow, CopiesTheTextSelectedWithTheMouseOnCtrlC)
{
    sendFileAndOperateTheBox([](QMessageBox& box) {
        selectTheTextWithTheMouse(box);
        // The drag has to come first, since it gives the text both the selection and the focus
        // that Ctrl+C acts on.
        press(box, Qt::Key_C, Qt::ControlModifier);
    });

    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MissingImageText);
}

struct ClosingKeyCase {
    const char* given;
    Qt::Key key;
    bool copiedFirst;  // the text has the focus then, not the OK button
};

void PrintTo(const ClosingKeyCase& row, std::ostream* out)
{
    *out << row.given;
}

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ClosingKey : public ErrorBoxOverTheWindow, public ::testing::WithParamInterface<ClosingKeyCase> {};

TEST_P(ClosingKey, ClosesTheBoxAndTheUploadGoesOnToItsFailure)
{
    const ClosingKeyCase& row = GetParam();
    sendFileAndOperateTheBox([&](QMessageBox& box) {
        if (row.copiedFirst) {
            selectTheTextWithTheMouse(box);
            press(box, Qt::Key_C, Qt::ControlModifier);
        }
        press(box, row.key);
    });

    ASSERT_TRUE(boxSeen);
    // The operator records this before it closes a leftover box itself, so false means that the
    // key closed the box.
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(statusText(), "Error No File");
}

INSTANTIATE_TEST_SUITE_P(
    ErrorBox, ClosingKey,
    ::testing::Values(ClosingKeyCase{"Return on the OK button", Qt::Key_Return, false},
                      ClosingKeyCase{"Escape on the OK button", Qt::Key_Escape, false},
                      ClosingKeyCase{"Return after copying the text", Qt::Key_Return, true},
                      ClosingKeyCase{"keypad Enter after copying the text", Qt::Key_Enter, true},
                      ClosingKeyCase{"Escape after copying the text", Qt::Key_Escape, true}),
    RowName());

}  // namespace
