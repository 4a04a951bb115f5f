// The default exception display: the box, and an exception escaping a handler
// or start-up.
#include "app/Application.h"
#include "app/ExceptionDisplay.h"
#include "form/FrameworkError.h"
#include "form/TCGauge.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/QtPrinters.h"
#include "tests/window/ModalBoxOperator.h"

#include <QClipboard>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The display's boxes, recorded instead of shown.
class RecordedDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler holds this fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        SetExceptionDisplayHandler([this](const QString& title, const QString& text) { shown << Box{title, text}; });
    }
    void TearDown() override { SetExceptionDisplayHandler({}); }

    struct Box {
        QString title;
        QString text;
        // Lets a test compare title and text in one step.
        bool operator==(const Box&) const = default;
        friend void PrintTo(const Box& box, std::ostream* out) { *out << box.title.toStdString() << ": " << box.text.toStdString(); }
    };
    QList<Box> shown;
};

TEST_F(RecordedDisplay, ShowsAFrameworkErrorWithTheApplicationTitle)
{
    // The exception is wrapped without being thrown, so the display is tested apart from any
    // handler. The full stop in the expected text comes from the message rule.
    Application::ShowException(std::make_exception_ptr(RangeError("Value must be between 1 and 2147483647")));

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "T728K_01_Upl");
    EXPECT_EQ(shown[0].text, "Value must be between 1 and 2147483647.");
}

// An exception of a foreign type still gets its box, but its what() text is not shown. The rule
// adds no full stop to an empty message, so the text stays empty.
TEST_F(RecordedDisplay, ShowsAnyOtherExceptionWithAnEmptyMessage)
{
    Application::ShowException(std::make_exception_ptr(std::runtime_error("not the framework's")));
    Application::ShowException(std::make_exception_ptr(42));

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, "");
    EXPECT_EQ(shown[1].text, "");
}

// A window whose buttons run handlers: one raises the gauge's range error
// half-way, the other counts its clicks.
class HandlerThatRaises : public RecordedDisplay {
protected:
    void SetUp() override
    {
        // Has to run first: it installs the recording handler, without which the raised error
        // would not reach the list.
        RecordedDisplay::SetUp();
        window.resize(300, 60);
        raising.setGeometry(0, 0, 87, 20);
        counting.setGeometry(100, 0, 87, 20);
        // The gauge rejects -1 by throwing, so the flag after it stays false unless the handler
        // carries on past the error.
        QObject::connect(&raising, &TStaticText::Click, [this] {
            gauge.SetMaxValue(-1);
            handlerFinished = true;
        });
        QObject::connect(&counting, &TStaticText::Click, [this] { ++countedClicks; });
        window.show();
        // The clicks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    TCGauge gauge;
    TStaticText raising{QStringLiteral("   Raise"), &window};
    TStaticText counting{QStringLiteral("   Count"), &window};
    bool handlerFinished = false;
    int countedClicks = 0;
};

TEST_F(HandlerThatRaises, ShowsTheErrorAbandonsTheHandlerAndTheLoopGoesOn)
{
    // The three zero timers are expected to run in the order they are set: the raising click, the
    // counting click, then the end of the loop. The second click is counted only if the loop
    // survives the first one's exception.
    QEventLoop loop;
    QTimer::singleShot(0, &window, [this] { QTest::mouseClick(&raising, Qt::LeftButton); });
    QTimer::singleShot(0, &window, [this] { QTest::mouseClick(&counting, Qt::LeftButton); });
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the slot object and deletes it
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], (Box{"T728K_01_Upl", "Value must be between 1 and 2147483647."}));
    EXPECT_FALSE(handlerFinished);
    // The rejected value must leave the gauge's maximum as it was.
    EXPECT_EQ(gauge.MaxValue(), 100);
    EXPECT_EQ(countedClicks, 1);
}

// The real box, answered as soon as it is up.
TEST(ExceptionBox, IsAStopBoxTitledWithTheApplicationTitle)
{
    // Starts with a value the real box must not have, so a box that was never found fails the
    // checks.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the slot object and deletes it
    QTimer::singleShot(0, [&] {
        // Showing the box blocks the test in a nested event loop, so this timer is set beforehand
        // and runs inside it. The properties are read before accept, which closes the box and lets
        // the blocked call return.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                icon = box->icon();
                title = box->windowTitle();
                text = box->text();
                box->accept();
            }
    });

    ShowExceptionBox(QStringLiteral("Cannot open."));

    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(title, "T728K_01_Upl");
    EXPECT_EQ(text, "Cannot open.");
}

TEST(ExceptionBox, CopiesTheTextSelectedWithTheMouseOnCtrlC)
{
    // Text left by an earlier copy must not satisfy the check at the end.
    QGuiApplication::clipboard()->clear();
    // Set up before the box opens, since the call that shows it does not return until the Return
    // key closes it.
    const ModalBoxOperator boxOperator([](QMessageBox& box) {
        selectTheTextWithTheMouse(box);
        press(box, Qt::Key_C, Qt::ControlModifier);
        press(box, Qt::Key_Return);
    });

    ShowExceptionBox(QStringLiteral("Value must be between 1 and 2147483647."));

    ASSERT_TRUE(boxOperator.boxSeen);
    EXPECT_FALSE(boxOperator.leftOpen);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Value must be between 1 and 2147483647.");
}

// Start-up creates the main window: its reference names the window while it
// is being built and is null again when building it fails.
struct FormUnderConstruction {
    // Static, and so shared by both tests; each one sets raise itself instead of relying on what
    // the other left.
    static inline FormUnderConstruction* reference = nullptr;
    static inline bool raise = false;
    FormUnderConstruction* seenInConstructor = nullptr;

    FormUnderConstruction()
    {
        // Keeps what the reference held during construction, because afterwards a late assignment
        // would look the same.
        seenInConstructor = reference;
        if (raise)
            throw FrameworkError("Cannot create window");
    }
};

TEST(CreateForm, NamesTheWindowBeforeItsConstructionRuns)
{
    FormUnderConstruction::raise = false;
    const auto form = CreateForm(FormUnderConstruction::reference);

    EXPECT_EQ(FormUnderConstruction::reference, form.get());
    EXPECT_EQ(form->seenInConstructor, form.get());
}

TEST(CreateForm, ClearsTheReferenceWhenConstructionFails)
{
    FormUnderConstruction::raise = true;
    // The throw must pass through CreateForm to its caller, and the reference must not go on
    // naming a window that was never finished.
    EXPECT_THROW(CreateForm(FormUnderConstruction::reference), FrameworkError);
    EXPECT_EQ(FormUnderConstruction::reference, nullptr);
}

}  // namespace
