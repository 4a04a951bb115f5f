#include "app/Mainunit1.h"

#include "platform/widgets/TCGauge.h"
#include "platform/widgets/TStaticText.h"

#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QShortcut>

FT_HANDLE DeviceHandle;
uint8_t DevicePresent;
uint8_t Connected;
uint8_t DeviceOpen;
uint8_t TxBuffer[TxBufferSize];
uint32_t TxCount;
uint8_t RxBuffer[RxBufferSize];
uint32_t RxCount;
uint32_t BytesWritten;
uint32_t BytesRead;
int32_t BaudRate = 19200;

uint8_t ImageBuffer[ImageBufferSize];
int32_t NumPages;

Tmainform* mainform;

namespace {
// The client area of the 508 x 116 window less the frame; every control fits inside.
constexpr int ClientWidth = 500;
constexpr int ClientHeight = 82;
constexpr int FormFontPixels = 11;
constexpr int ButtonFontPixels = 13;
constexpr int GaugeStartMaximum = 227;

const QColor Black{0, 0, 0};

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

Tmainform::Tmainform(QWidget* Owner) : QWidget(Owner)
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

// Every byte of an upload reports the same colour and text again; setting them
// anew would resolve the palette and repaint the field once per byte.
void Tmainform::ReportColour(const QColor& colour)
{
    QPalette palette = Edit1->palette();
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    Edit1->setPalette(palette);
}

void Tmainform::ReportText(const QString& text)
{
    if (Edit1->text() != text)
        Edit1->setText(text);
}
