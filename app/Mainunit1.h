// The main window and the process-wide state of the link and the upload.
#pragma once

#include "link/UsbDriver.h"

#include <QColor>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <span>

class QCloseEvent;
class QFrame;
class QLineEdit;
class TCGauge;
class TStaticText;

// ---- Link state --------------------------------------------------------
inline constexpr std::size_t TxBufferSize = 2000;
inline constexpr std::size_t RxBufferSize = 2000;

extern FT_HANDLE DeviceHandle;   // the opened adapter; keeps its value after release
extern uint8_t DevicePresent;    // the last device listing succeeded
extern uint8_t Connected;        // opened and configured, not released since
extern uint8_t DeviceOpen;       // DeviceHandle holds a device not yet released
extern uint8_t TxBuffer[TxBufferSize];
extern uint32_t TxCount;         // bytes of TxBuffer to send
extern uint8_t RxBuffer[RxBufferSize];
extern uint32_t RxCount;         // bytes the next read expects (at most RxBufferSize - 1)
extern uint32_t BytesWritten;    // count reported by the last write
extern uint32_t BytesRead;       // count reported by the last read
extern int32_t BaudRate;         // 19200, never changed

// ---- Image -------------------------------------------------------------
inline constexpr std::size_t ImageBufferSize = 200000;
inline constexpr std::size_t PageSize = 256;

extern uint8_t ImageBuffer[ImageBufferSize];  // the image as last loaded
extern int32_t NumPages;                      // whole pages of the image

// What the framework passes to the close handler.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class Tmainform : public QWidget {
    Q_OBJECT

public:
    explicit Tmainform(QWidget* Owner = nullptr);

    // Controls, owned by the window.
    QFrame* Bevel2;
    QLineEdit* Edit1;
    TStaticText* StaticText5;
    TStaticText* StaticText2;
    TStaticText* StaticText1;
    TCGauge* CGauge1;

    // Event handlers.
    void FormClose(QObject* Sender, TCloseAction& Action);
    void StaticText1Click(QObject* Sender);
    void StaticText5Click(QObject* Sender);
    void StaticText2Click(QObject* Sender);

    // Connection control.
    void ConnectDisconnect();
    void CloseUsbOnExit();

    // Frame exchange.
    int WriteToUsb();
    int ReadFromUsb();
    void FlushUsbInput();

    // Boot-loader protocol.
    int SendBootHeader();
    int SendNumPages();
    char HexHighDigit(unsigned char b);
    char HexLowDigit(unsigned char b);
    unsigned char HexDigitValue(char c);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The status field: colour and text are reported separately.
    void ReportColour(const QColor& colour);
    void ReportText(const QString& text);

    // Upload sequence: the run behind Send File and its ends.
    void UploadImage(std::span<uint8_t, ImageBufferSize> readBackArea);
    bool PumpUploadEvents();
    void FailUpload(const QString& statusText);
    void EndUpload();

    // Boot-loader frames the upload sequence drives.
    int SendHexByte(uint8_t b);
    int ReadAcknowledgement();
    int SendVerifyCommand();
    int ReadBackBlock();
    uint8_t ReadBackByte(std::size_t pair);

    bool UploadRunning = false;  // a Send File sequence is in progress
    bool ClosePending = false;   // a close request arrived during the sequence
};

// Status field colours.
inline const QColor StatusRed{255, 0, 0};
inline const QColor StatusLime{0, 255, 0};

// The one main window; null until it is created.
extern Tmainform* mainform;
