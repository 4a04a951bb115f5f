// An open simulated adapter driven through the driver functions, as the tool drives it.
#pragma once

#include "link/UsbDriver.h"
#include "platform/sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace simtest {

inline constexpr uint32_t kToolBaud = 19200;
inline constexpr uint32_t kToolTimeoutMs = 2000;
inline constexpr uint8_t kToolLatencyTimerMs = 2;

// The chip's latency timer: set as the tool sets it, or left as shipped.
enum class LatencyTimer { Tool, AsShipped };

// Handle of a device (device 0 unless named), configured as the tool configures it;
// closed at the end.
class OpenLine {
public:
    explicit OpenLine(uint32_t baud = kToolBaud, int device = 0, LatencyTimer timer = LatencyTimer::Tool)
    {
        FT_Open(device, &handle);
        FT_SetTimeouts(handle, kToolTimeoutMs, kToolTimeoutMs);
        FT_SetBaudRate(handle, baud);
        if (timer == LatencyTimer::Tool)
            FT_SetLatencyTimer(handle, kToolLatencyTimerMs);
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

// Equal strings, or a message naming the first differing character.
inline ::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected)
{
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end())
        return ::testing::AssertionSuccess();
    const auto at = a - actual.begin();
    auto shown = [](auto it, auto end) { return it == end ? std::string("(end)") : "'" + std::string(1, *it) + "'"; };
    return ::testing::AssertionFailure() << "first difference at " << at << ": got " << shown(a, actual.end())
                                         << ", expected " << shown(e, expected.end()) << " (lengths " << actual.size()
                                         << " and " << expected.size() << ")";
}

// "a closed handle" -> "AClosedHandle": a table row's sentence as its test name.
inline std::string caseName(std::string_view what)
{
    std::string name;
    bool wordStart = true;
    for (char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return name;
}

}  // namespace simtest
