// The primitives every frame goes through: write the transmit buffer, read a
// reply of known length, discard pending input.
#include "app/Mainunit1.h"

#include <QLineEdit>
#include <chrono>
#include <cstring>

namespace {
constexpr uint32_t FlushChunk = 16;
// A device that never stops sending must not hold the flush forever. Both bounds
// lie far beyond any stray input a boot loader leaves: 1024 reads take 16 KiB of
// continuous input (about 8.5 s at 19200 baud), and the time bound ends a device
// that trickles, a character per read time-out, long before the read bound would.
constexpr int FlushReadLimit = 1024;
constexpr std::chrono::seconds FlushTimeLimit{10};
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
    const auto deadline = std::chrono::steady_clock::now() + FlushTimeLimit;
    // Ends on an empty read, on a driver error (the count may not have been
    // written), and at either bound of continuous input.
    for (int reads = 1;; ++reads) {
        if (FT_Read(DeviceHandle, RxBuffer, FlushChunk, &BytesRead) != FtOk)
            return;
        if (BytesRead == 0 || reads == FlushReadLimit || std::chrono::steady_clock::now() >= deadline)
            return;
    }
}
