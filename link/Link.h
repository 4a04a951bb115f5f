// One adapter's link: its state, the connection control and the frame exchange.
#pragma once

#include "link/Reporter.h"
#include "link/UsbDriver.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The adapter a link opens: the one at an index of the listing (the window's: the first),
// or the one on a USB port (its location id, see link/Location.h) or with a serial number,
// wherever the listing has it when the link opens it.
struct AdapterTarget {
    enum class By { Index, Location, SerialNumber };

    static AdapterTarget atIndex(int index) { return {By::Index, index, 0, {}, {}}; }
    static AdapterTarget atLocation(uint32_t location) { return {By::Location, 0, location, {}, {}}; }
    static AdapterTarget withSerialNumber(std::string serialNumber) { return {By::SerialNumber, 0, 0, std::move(serialNumber), {}}; }

    By by = By::Index;
    int index = 0;
    uint32_t location = 0;
    std::string serialNumber;
    // The description the caller's own listing gave the adapter, where it listed it just
    // before. A link that opens by location or serial number then shows it and opens the
    // adapter without listing again, where the driver opens by location or serial number.
    std::optional<std::string> listedDescription;
};

// Whether the driver library opens by location and serial number itself (FT_OpenEx). Without,
// a link opens such a target at the index a listing just before gave it, so an adapter plugged
// or unplugged in between may shift it; front ends may say so once. The core prints nothing.
bool driverOpensByLocationOrSerial();

class Link {
public:
    // Reports through `reporter`; connecting lists the adapters (unless the target was
    // listed just before), then opens `target`.
    explicit Link(Reporter& reporter, AdapterTarget target = {}) : reporter(reporter), Target(std::move(target)) {}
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
    bool showDescription();
    FT_STATUS openTarget();

    const AdapterTarget Target;
};
