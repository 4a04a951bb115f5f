// Drives a COM port through the Windows serial driver's functions, against the
// adapter PtyHolder.py plays on a pseudo-terminal that wine maps to COM5; run by
// wine-line-check.sh. Prints each failed check and exits non-zero after any.
#include "link/UsbDriver.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Given to the driver for reads and writes alike, in milliseconds.
constexpr uint32_t lineTimeoutMs = 300;
constexpr auto promptBound = 2s;  // far above the time-out: an answer this late waited on something else

int failures = 0;

// Counts a failure and carries on, so one run reports every failed check; main() turns the count
// into the exit status.
void check(bool passed, const std::string& what)
{
    if (!passed) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

std::string listed(uint32_t index, uint32_t flag)
{
    std::array<char, FT_DESCRIPTION_SIZE> text{};
    // With FT_LIST_BY_INDEX the first argument is the index itself, carried in a pointer, not an
    // address. A failure comes back as "status N", which matches no expected text and shows up in
    // the check's message.
    const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)), text.data(), FT_LIST_BY_INDEX | flag);
    return status == FtOk ? text.data() : "status " + std::to_string(status);
}

// Writes `bytes` and reads what the adapter answers within the time-out.
std::string exchange(FT_HANDLE handle, std::string bytes)
{
    uint32_t sent = 0;
    // A write cut short counts as failed too, since the adapter would answer only part of the
    // text.
    if (FT_Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &sent) != FtOk || sent != bytes.size())
        return "write failed";
    std::string answer(64, '\0');
    uint32_t received = 0;
    if (FT_Read(handle, answer.data(), static_cast<uint32_t>(answer.size()), &received) != FtOk)
        return "read failed";
    // The read asks for 64 bytes, more than the answers expected here, so it normally ends by the
    // time-out; the string is then cut to what arrived.
    answer.resize(received);
    return answer;
}

}  // namespace

int main()
{
    uint32_t count = 0;
    check(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FtOk && count >= 1, "the named port is counted");
    // The named port is listed last: with a count of 3 its index is 2.
    const uint32_t named = count - 1;  // after whatever the system describes
    check(listed(named, FT_OPEN_BY_DESCRIPTION) == "Zelkoran PortLink", "description: " + listed(named, FT_OPEN_BY_DESCRIPTION));
    check(listed(named, FT_OPEN_BY_SERIAL_NUMBER) == "PL0001", "serial number: " + listed(named, FT_OPEN_BY_SERIAL_NUMBER));
    uint32_t location = 0;
    check(FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(named)), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) ==
              FtNotSupported,
          "a named port has no location id");

    FT_HANDLE handle = nullptr;
    // Returns at once instead of using check(), because everything below needs the handle.
    if (FT_Open(static_cast<int>(named), &handle) != FtOk) {
        std::printf("FAILED: the named port opens\n");
        return 1;
    }
    check(FT_SetTimeouts(handle, lineTimeoutMs, lineTimeoutMs) == FtOk, "time-outs set");

    const std::string opened = exchange(handle, "hello");
    // The adapter puts the baud rate it sees before the bytes it echoes. No rate has been set yet,
    // so 19200 is what opening the port chose.
    check(opened == "19200 hello", "opened at 19200 baud: the adapter answered \"" + opened + '"');
    check(FT_SetBaudRate(handle, 9600) == FtOk, "baud rate set");
    const std::string slower = exchange(handle, "slow");
    check(slower == "9600 slow", "set to 9600 baud: the adapter answered \"" + slower + '"');
    check(FT_SetDataCharacteristics(handle, 8, 0, 0) == FtOk, "8N1 set");
    check(FT_SetDataCharacteristics(handle, 6, 0, 0) == FtInvalidArgument, "6 data bits refused");
    check(FT_SetFlowControl(handle, 0, 0, 0) == FtOk, "no flow control set");
    check(FT_SetFlowControl(handle, 0x0200, 0, 0) == FtInvalidArgument, "DTR/DSR flow control refused");
    check(FT_ResetDevice(handle) == FtOk, "buffers purged");

    std::array<char, 8> idle{};
    // Starts at 1, so that a read that leaves the count untouched fails the check for 0.
    uint32_t received = 1;
    const auto start = Clock::now();
    const FT_STATUS idleStatus = FT_Read(handle, idle.data(), static_cast<uint32_t>(idle.size()), &received);
    const auto took = Clock::now() - start;
    check(idleStatus == FtOk && received == 0,
          "an idle line gives nothing: status " + std::to_string(idleStatus) + ", " + std::to_string(received) + " bytes");
    // At most its time-out: wine answers an idle read on a line it has set up at once, where Windows waits it out.
    check(took < promptBound,
          "an idle read ends by its time-out: " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");

    std::string hangup = "hangup";
    uint32_t sent = 0;
    check(FT_Write(handle, hangup.data(), static_cast<uint32_t>(hangup.size()), &sent) == FtOk, "hang-up sent");
    const auto hungUpAt = Clock::now();
    FT_STATUS afterHangUp = FtOk;
    // A read may still end normally before the hang-up takes effect, hence up to three tries,
    // stopping at the first error. Three full time-outs make 900 ms, still within promptBound.
    for (int i = 0; i < 3 && afterHangUp == FtOk; ++i)
        afterHangUp = FT_Read(handle, idle.data(), static_cast<uint32_t>(idle.size()), &received);
    check(afterHangUp == FtIoError, "a hung-up line fails the read: status " + std::to_string(afterHangUp));
    check(Clock::now() - hungUpAt < promptBound, "a hung-up line fails at once");

    check(FT_Close(handle) == FtOk, "closed");
    check(FT_Close(handle) == FtInvalidHandle, "a closed handle is refused");
    FT_HANDLE beyond = nullptr;
    // Indexes start at 0, so `count` itself is the first one past the end.
    check(FT_Open(static_cast<int>(count), &beyond) == FtDeviceNotFound, "no device beyond the listing");
    if (failures == 0)
        std::printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}
