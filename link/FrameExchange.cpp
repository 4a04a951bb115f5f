// The primitives every frame goes through: write the transmit buffer, read a
// reply of known length, discard pending input.
#include "link/Link.h"

#include "link/DriverTable.h"

#include <chrono>
#include <cstring>
#include <string_view>

namespace {
constexpr uint32_t FlushChunk = 16;
// A device that never stops sending must not hold the flush forever. Both bounds
// lie far beyond any stray input a boot loader leaves: 1024 reads take 16 KiB of
// continuous input (about 8.5 s at 19200 baud), and the time bound ends a device
// that trickles, a character per read time-out, long before the read bound would.
constexpr int FlushReadLimit = 1024;
constexpr std::chrono::seconds FlushTimeLimit{10};

constexpr std::string_view ConnectionFailText = "Connection Fail";
constexpr std::string_view StatusOkText = "Status Ok";
constexpr std::string_view CommErrorText = "Comm Error";
constexpr std::string_view NoDeviceText = " No Device ";
constexpr std::string_view StatusNotOkText = " Status Not OK";
}  // namespace

int Link::WriteToUsb()
{
    BytesWritten = 0;
    const FT_STATUS status = usbDriver().FT_Write(DeviceHandle, TxBuffer, TxCount, &BytesWritten);
    if (status != FtOk) {
        reporter.statusColour(StatusColour::Red);
        reporter.statusText(ConnectionFailText);
        Connected = 0;
        return 0;
    }
    if (BytesWritten == TxCount) {
        reporter.statusColour(StatusColour::Lime);
        reporter.statusText(StatusOkText);
        return 1;
    }
    reporter.statusColour(StatusColour::Red);
    reporter.statusText(CommErrorText);
    return 0;
}

int Link::ReadFromUsb()
{
    BytesRead = 0;
    // One byte more than expected, so a complete reply is always terminated.
    std::memset(RxBuffer, 0, RxCount + 1);
    if (DevicePresent == 0) {
        reporter.statusColour(StatusColour::Red);
        reporter.statusText(NoDeviceText);
        return 0;
    }
    if (usbDriver().FT_Read(DeviceHandle, RxBuffer, RxCount, &BytesRead) != FtOk) {
        reporter.statusColour(StatusColour::Red);
        reporter.statusText(StatusNotOkText);
        return 0;
    }
    if (BytesRead == RxCount) {
        reporter.statusColour(StatusColour::Lime);
        return 1;
    }
    reporter.statusColour(StatusColour::Red);
    return 0;
}

void Link::FlushUsbInput()
{
    RxCount = FlushChunk;
    const auto deadline = std::chrono::steady_clock::now() + FlushTimeLimit;
    // Ends on an empty read, on a driver error (the count may not have been
    // written), and at either bound of continuous input.
    for (int reads = 1;; ++reads) {
        if (usbDriver().FT_Read(DeviceHandle, RxBuffer, FlushChunk, &BytesRead) != FtOk)
            return;
        if (BytesRead == 0 || reads == FlushReadLimit || std::chrono::steady_clock::now() >= deadline)
            return;
    }
}
