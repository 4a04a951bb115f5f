#include "app/Mainunit1.h"

#include "platform/widgets/TCGauge.h"
#include "platform/widgets/TStaticText.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>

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

Tmainform::Tmainform(QWidget* Owner) : QWidget(Owner)
{
    setWindowTitle(QStringLiteral("Zelkoran T728K su Nerix88 UpLoader"));
    resize(500, 82);

    // Created in this order so that later controls lie above earlier ones.
    Bevel2 = new QFrame(this);
    Bevel2->setGeometry(4, 4, 491, 69);
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    CGauge1 = new TCGauge(this);
    CGauge1->setGeometry(164, 12, 323, 23);
    CGauge1->SetMaxValue(227);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(12, 12, 141, 21);

    StaticText5 = new TStaticText(QStringLiteral("      Exit"), this);
    StaticText5->setGeometry(426, 44, 61, 20);
    connect(StaticText5, &TStaticText::Click, this, [this] { StaticText5Click(StaticText5); });

    StaticText2 = new TStaticText(QStringLiteral("   Connect"), this);
    StaticText2->setGeometry(14, 42, 87, 20);
    connect(StaticText2, &TStaticText::Click, this, [this] { StaticText2Click(StaticText2); });

    StaticText1 = new TStaticText(QStringLiteral("   Send File"), this);
    StaticText1->setGeometry(164, 42, 87, 20);
    connect(StaticText1, &TStaticText::Click, this, [this] { StaticText1Click(StaticText1); });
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

void Tmainform::ReportColour(const QColor& colour)
{
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Text, colour);
    Edit1->setPalette(palette);
}

void Tmainform::ReportText(const QString& text)
{
    Edit1->setText(text);
}
