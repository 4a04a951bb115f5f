// One adapter's link: its state, the connection control and the frame exchange.
#pragma once

#include "link/Reporter.h"
#include "link/UsbDriver.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t TxBufferSize = 2000;
inline constexpr std::size_t RxBufferSize = 2000;

// The two adapters the tool is made for, by their USB product string.
inline constexpr const char* AcceptedDescriptions[] = {"Zelkoran PortLink", "Zelkoran WireBridge"};

// Exactly one of the accepted descriptions: same length, byte for byte, case-sensitive.
bool isAcceptedDescription(std::string_view description);

// Far more adapters than a bench attaches. A larger count from the driver's listing
// is the driver's fault, and trusting it would size the listing by whatever it returned.
inline constexpr uint32_t MostDevicesListed = 255;

class Link {
public:
    // Reports through `reporter`; connecting opens the adapter at `deviceIndex` of the listing.
    explicit Link(Reporter& reporter, int deviceIndex = 0) : reporter(reporter), DeviceIndex(deviceIndex) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connection control.
    void ConnectDisconnect();
    void CloseUsbOnExit();

    // Frame exchange: the caller sets the buffer and count first and reads the
    // result from them after. 1 for success, 0 for failure, already reported.
    int WriteToUsb();
    int ReadFromUsb();
    void FlushUsbInput();

    FT_HANDLE DeviceHandle = nullptr;  // the opened adapter; keeps its value after release
    uint8_t DevicePresent = 0;         // the last device listing succeeded
    uint8_t Connected = 0;             // opened and configured, not released since
    uint8_t DeviceOpen = 0;            // DeviceHandle holds a device not yet released
    uint8_t TxBuffer[TxBufferSize] = {};
    uint32_t TxCount = 0;              // bytes of TxBuffer to send
    uint8_t RxBuffer[RxBufferSize] = {};
    uint32_t RxCount = 0;              // bytes the next read expects (at most RxBufferSize - 1)
    uint32_t BytesWritten = 0;         // count reported by the last write
    uint32_t BytesRead = 0;            // count reported by the last read
    int32_t BaudRate = 19200;          // never changed

protected:
    Reporter& reporter;

private:
    void releaseDevice();

    const int DeviceIndex;
};
