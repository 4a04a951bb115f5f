// An open simulated adapter driven through the driver functions, as the tool drives it.
#pragma once

#include "link/UsbDriver.h"
#include "platform/sim/SimAdapter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace simtest {

inline constexpr uint32_t kToolBaud = 19200;
inline constexpr uint32_t kToolTimeoutMs = 2000;

// Handle of device 0, configured as the tool configures it; closed at the end.
class OpenLine {
public:
    OpenLine()
    {
        FT_Open(0, &handle);
        FT_SetTimeouts(handle, kToolTimeoutMs, kToolTimeoutMs);
        FT_SetBaudRate(handle, kToolBaud);
    }
    ~OpenLine() { FT_Close(handle); }
    OpenLine(const OpenLine&) = delete;
    OpenLine& operator=(const OpenLine&) = delete;

    // The count the adapter took.
    uint32_t write(std::string_view frame)
    {
        uint32_t written = 0;
        FT_Write(handle, const_cast<char*>(frame.data()), static_cast<uint32_t>(frame.size()), &written);
        return written;
    }

    // What arrived within the read time-out, up to `wanted` characters.
    std::string read(uint32_t wanted)
    {
        std::string bytes(wanted, '\0');
        uint32_t got = 0;
        FT_Read(handle, bytes.data(), wanted, &got);
        bytes.resize(got);
        return bytes;
    }

    FT_HANDLE handle = nullptr;
};

}  // namespace simtest
