// The primitives every frame goes through: write the transmit buffer, read a
// reply of known length, discard pending input.
#include "app/Mainunit1.h"

#include <QLineEdit>
#include <cstring>

namespace {
constexpr uint32_t FlushChunk = 16;
// A device that never stops sending must not hold the flush forever: this is
// far more than any stray input a boot loader leaves (about 8.5 s at 19200 baud).
constexpr uint32_t FlushLimit = 16 * 1024;
}  // namespace

int Tmainform::WriteToUsb()
{
    BytesWritten = 0;
    const FT_STATUS status = FT_Write(DeviceHandle, TxBuffer, TxCount, &BytesWritten);
    if (status != FtOk) {
        ReportColour(StatusRed);
        ReportText(QStringLiteral("Connection Fail"));
        Connected = 0;
        return 0;
    }
    if (BytesWritten == TxCount) {
        ReportColour(StatusLime);
        ReportText(QStringLiteral("Status Ok"));
        return 1;
    }
    ReportColour(StatusRed);
    ReportText(QStringLiteral("Comm Error"));
    return 0;
}

int Tmainform::ReadFromUsb()
{
    BytesRead = 0;
    // One byte more than expected, so a complete reply is always terminated.
    std::memset(RxBuffer, 0, RxCount + 1);
    if (DevicePresent == 0) {
        ReportColour(StatusRed);
        ReportText(QStringLiteral(" No Device "));
        return 0;
    }
    if (FT_Read(DeviceHandle, RxBuffer, RxCount, &BytesRead) != FtOk) {
        ReportColour(StatusRed);
        ReportText(QStringLiteral(" Status Not OK"));
        return 0;
    }
    if (BytesRead == RxCount) {
        ReportColour(StatusLime);
        return 1;
    }
    ReportColour(StatusRed);
    return 0;
}

void Tmainform::FlushUsbInput()
{
    RxCount = FlushChunk;
    uint32_t discarded = 0;
    // Ends on an empty read, on a driver error (the count may not have been
    // written) and after FlushLimit bytes of continuous input.
    do {
        if (FT_Read(DeviceHandle, RxBuffer, FlushChunk, &BytesRead) != FtOk)
            return;
        discarded += BytesRead;
    } while (BytesRead != 0 && discarded < FlushLimit);
}
