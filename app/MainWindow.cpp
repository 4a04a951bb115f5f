#include "app/MainWindow.h"

#include "app/ExceptionDisplay.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/ScreenCursor.h"
#include "platform/widgets/TStaticText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QShortcut>

MainWindow* mainform;

namespace {
// The client area of the 508 x 116 window less the frame; every control fits inside.
constexpr int ClientWidth = 500;
constexpr int ClientHeight = 82;
constexpr int FormFontPixels = 11;
constexpr int ButtonFontPixels = 13;

const QColor Black{0, 0, 0};

// The core's texts are ASCII.
QLatin1StringView shownText(std::string_view text)
{
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

// The closest to the original's MS Sans Serif among the fonts installed here.
QFont LayoutFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void SetColours(QWidget* widget, QPalette::ColorRole backgroundRole, QPalette::ColorRole textRole)
{
    QPalette palette = widget->palette();
    palette.setColor(backgroundRole, Black);
    palette.setColor(textRole, StatusLime);
    widget->setPalette(palette);
}

// A control under its layout name, at its place in the client area.
template <class Control>
Control* Placed(Control* control, const char* name, const QRect& geometry)
{
    control->setObjectName(QLatin1StringView(name));
    control->setGeometry(geometry);
    return control;
}

// The static-text buttons: a soft raised edge, lime on black, larger text.
TStaticText* NewButton(QWidget* form, const QString& caption)
{
    auto* button = new TStaticText(caption, form);
    button->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    button->setFont(LayoutFont(ButtonFontPixels));
    SetColours(button, QPalette::Window, QPalette::WindowText);
    return button;
}
}  // namespace

MainWindow::MainWindow(QWidget* Owner) : QWidget(Owner), Form(static_cast<FormRenderer&>(*this))
{
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QStringLiteral("Zelkoran T728K su Nerix88 UpLoader"));
    setWindowIcon(QIcon(QStringLiteral(":/t728k-upl.png")));
    resize(ClientWidth, ClientHeight);
    setFont(LayoutFont(FormFontPixels));
    // Black behind the controls; the text keeps the system's colour, which the gauge uses.
    QPalette background = palette();
    background.setColor(QPalette::Window, Black);
    setPalette(background);
    setAutoFillBackground(true);

    // Created in this order so that later controls lie above earlier ones.
    Bevel2 = Placed(new QFrame(this), "Bevel2", {4, 4, 491, 69});
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    CGauge1 = Placed(new GaugeBar(this), "CGauge1", {164, 12, 323, 23});
    CGauge1->SetPercent(Form.CGauge1.PercentDone());

    Edit1 = Placed(new QLineEdit(this), "Edit1", {12, 12, 141, 21});
    SetColours(Edit1, QPalette::Base, QPalette::Text);
    // Its panel covers every pixel: a new status text repaints the field alone, not the window beneath.
    Edit1->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& text) { StatusFieldText = text.toStdString(); });

    StaticText5 = Placed(NewButton(this, QStringLiteral("      Exit")), "StaticText5", {426, 44, 61, 20});
    connect(StaticText5, &TStaticText::Click, this,
            [this] { Form.Dispatch(&Tmainform::StaticText5Click, StaticText5); });

    StaticText2 = Placed(NewButton(this, shownText(ConnectCaption)), "StaticText2", {14, 42, 87, 20});
    connect(StaticText2, &TStaticText::Click, this,
            [this] { Form.Dispatch(&Tmainform::StaticText2Click, StaticText2); });

    StaticText1 = Placed(NewButton(this, QStringLiteral("   Send File")), "StaticText1", {164, 42, 87, 20});
    connect(StaticText1, &TStaticText::Click, this,
            [this] { Form.Dispatch(&Tmainform::StaticText1Click, StaticText1); });

    // Where no window manager provides Alt+F4, the window closes on it itself.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

// Whatever asked to close the window, the form decides.
void MainWindow::closeEvent(QCloseEvent* event)
{
    event->setAccepted(Form.CloseQuery(this));
}

// Every byte of an upload reports the same colour and text again; setting them
// anew would resolve the palette and repaint the field once per byte.
void MainWindow::statusColour(StatusColour colour)
{
    if (colour == StatusFieldColour)
        return;
    StatusFieldColour = colour;
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Text, colour == StatusColour::Lime ? StatusLime : StatusRed);
    Edit1->setPalette(palette);
}

void MainWindow::statusText(std::string_view text)
{
    if (text != StatusFieldText)
        Edit1->setText(shownText(text));
}

// The bar draws the form's gauge, whose rules have just applied.
void MainWindow::gaugeMaximum(int32_t)
{
    showGauge();
}

void MainWindow::gaugePosition(int32_t)
{
    showGauge();
}

void MainWindow::showGauge()
{
    CGauge1->SetPercent(Form.CGauge1.PercentDone());
}

void MainWindow::messageBox(std::string_view text)
{
    ShowMessageBox(this, shownText(text));
}

void MainWindow::busy(bool hourglass)
{
    SetScreenCursor(hourglass ? ScreenCursor::HourGlass : ScreenCursor::Default);
}

// Lets the window repaint and take clicks.
bool MainWindow::pump()
{
    QCoreApplication::processEvents();
    return true;
}

// Nothing of the window's own stops a run: a close request goes to the form.
bool MainWindow::stopRequested()
{
    return false;
}

void MainWindow::connectCaption(std::string_view caption)
{
    StaticText2->setText(shownText(caption));
}

void MainWindow::closeWindow()
{
    close();
}

void MainWindow::exceptionBox(std::string_view message)
{
    ShowExceptionBox(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}
