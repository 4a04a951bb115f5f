#include "app/Mainunit1.h"

#include "platform/widgets/MessageBox.h"
#include "platform/widgets/ScreenCursor.h"
#include "platform/widgets/TCGauge.h"
#include "platform/widgets/TStaticText.h"
#include "upload/ImageFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QShortcut>

Tmainform* mainform;

namespace {
// The client area of the 508 x 116 window less the frame; every control fits inside.
constexpr int ClientWidth = 500;
constexpr int ClientHeight = 82;
constexpr int FormFontPixels = 11;
constexpr int ButtonFontPixels = 13;
constexpr int GaugeStartMaximum = 227;

const QColor Black{0, 0, 0};

// The image file as last loaded: the one window loads it anew on each run.
uint8_t ImageFileBuffer[ImageBufferSize];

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

Tmainform::Tmainform(QWidget* Owner) : QWidget(Owner), Session(static_cast<Reporter&>(*this))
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

    CGauge1 = Placed(new TCGauge(this), "CGauge1", {164, 12, 323, 23});
    CGauge1->SetMaxValue(GaugeStartMaximum);

    Edit1 = Placed(new QLineEdit(this), "Edit1", {12, 12, 141, 21});
    SetColours(Edit1, QPalette::Base, QPalette::Text);
    // Its panel covers every pixel: a new status text repaints the field alone, not the window beneath.
    Edit1->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { StatusFieldText = text.toStdString(); });

    StaticText5 = Placed(NewButton(this, QStringLiteral("      Exit")), "StaticText5", {426, 44, 61, 20});
    connect(StaticText5, &TStaticText::Click, this, [this] { StaticText5Click(StaticText5); });

    StaticText2 = Placed(NewButton(this, QStringLiteral("   Connect")), "StaticText2", {14, 42, 87, 20});
    connect(StaticText2, &TStaticText::Click, this, [this] { StaticText2Click(StaticText2); });

    StaticText1 = Placed(NewButton(this, QStringLiteral("   Send File")), "StaticText1", {164, 42, 87, 20});
    connect(StaticText1, &TStaticText::Click, this, [this] { StaticText1Click(StaticText1); });

    // Where no window manager provides Alt+F4, the window closes on it itself.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void Tmainform::closeEvent(QCloseEvent* event)
{
    // A running upload is stopped first; it closes the window once it has unwound.
    if (UploadRunning) {
        ClosePending = true;
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    FormClose(this, action);
    event->accept();
}

void Tmainform::FormClose(QObject*, TCloseAction&)
{
    CloseUsbOnExit();
}

void Tmainform::StaticText5Click(QObject*)
{
    close();
}

void Tmainform::StaticText2Click(QObject*)
{
    // The link stays as it is while an upload uses it.
    if (UploadRunning)
        return;
    ConnectDisconnect();
}

void Tmainform::ConnectDisconnect()
{
    const bool wasConnected = Connected;
    Session::ConnectDisconnect();
    if (wasConnected)
        StaticText2->setText(QStringLiteral("   Connect"));
    else if (Connected)
        StaticText2->setText(QStringLiteral(" Disconnect"));
}

void Tmainform::StaticText1Click(QObject*)
{
    // The run's event pumps deliver clicks: a second run would interleave its frames with this one's.
    if (UploadRunning)
        return;
    {
        const QScopedValueRollback<bool> running(UploadRunning, true);
        UploadSequence([] { return loadImageFile(ImageFileName, ImageFileBuffer); });
    }
    // A close request waited for the run to unwind.
    if (ClosePending) {
        ClosePending = false;
        close();
    }
}

// Every byte of an upload reports the same colour and text again; setting them
// anew would resolve the palette and repaint the field once per byte.
void Tmainform::statusColour(StatusColour colour)
{
    if (colour == StatusFieldColour)
        return;
    StatusFieldColour = colour;
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Text, colour == StatusColour::Lime ? StatusLime : StatusRed);
    Edit1->setPalette(palette);
}

void Tmainform::statusText(std::string_view text)
{
    if (text != StatusFieldText)
        Edit1->setText(shownText(text));
}

void Tmainform::gaugeMaximum(int32_t maximum)
{
    CGauge1->SetMaxValue(maximum);
}

void Tmainform::gaugePosition(int32_t position)
{
    CGauge1->SetProgress(position);
}

void Tmainform::messageBox(std::string_view text)
{
    ShowMessageBox(this, shownText(text));
}

void Tmainform::busy(bool hourglass)
{
    SetScreenCursor(hourglass ? ScreenCursor::HourGlass : ScreenCursor::Default);
}

// Lets the window repaint and take clicks; false once a close request waits
// for the run to stop, so that no further frame is sent.
bool Tmainform::pump()
{
    QCoreApplication::processEvents();
    return !ClosePending;
}

bool Tmainform::stopRequested()
{
    return ClosePending;
}
