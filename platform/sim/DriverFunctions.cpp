// The driver functions of the simulated adapter, on its devices and handles.
#include "platform/sim/Adapter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace sim {
namespace {

constexpr uint32_t kMinBaud = 300;
constexpr uint32_t kMaxBaud = 3000000;
constexpr uint8_t kMinLatencyTimerMs = 2;

// Copies a device's text into a caller's FT_DESCRIPTION_SIZE-byte buffer, cut to fit.
void copyListed(const std::string& text, char* buffer)
{
    // Leaves one byte for the terminator. The rest of the buffer is not touched.
    const std::size_t length = std::min<std::size_t>(text.size(), FT_DESCRIPTION_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

const std::string& listedText(const AttachedDevice& device, uint32_t flags)
{
    // Tests the one bit, so the same helper serves the flags that list all devices and those that
    // ask for one by index.
    return (flags & FT_OPEN_BY_SERIAL_NUMBER) ? device.serialNumber : device.description;
}

// `Adapter::onHandle` for an operation on an open line: refused for a handle that is
// not open or a device that is gone, before `body(device, transferred)` sees it.
template <typename Body>
FT_STATUS onOpenLine(Op op, FT_HANDLE handle, const Args& args, Body&& body)
{
    // The check runs with the device's lock held, after the call is counted and any injected
    // failure applied. So a refused call still counts towards the nth of its kind, and an injected
    // status comes before the real one.
    return adapter().onHandle(op, handle, args, {}, [&](AttachedDevice& device, bool open, int, uint32_t& transferred) {
        if (const FT_STATUS status = device.lineStatus(open, adapter().plugClock.now()))
            return status;
        return body(device, transferred);
    });
}

}  // namespace
}  // namespace sim

using namespace sim;

extern "C" {

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags)
{
    Adapter& a = adapter();
    // The body runs under the table lock, as listedCount(), listedNow() and listed() need. The
    // flags also decide what the two untyped arguments are: a pointer to the result, an array of
    // buffers, or an index carried in the pointer's own value.
    return a.onTable(Op::ListDevices, argsOf(Flags), [&](FT_HANDLE&) -> FT_STATUS {
        switch (Flags) {
        case FT_LIST_NUMBER_ONLY:
            if (!pArg1)
                return FtInvalidArgument;
            *static_cast<uint32_t*>(pArg1) = static_cast<uint32_t>(a.listedCount());
            return FtOk;
        case FT_LIST_BY_DESCRIPTION_ALL:
        case FT_LIST_BY_SERIAL_NUMBER_ALL: {
            if (!pArg1 || !pArg2)
                return FtInvalidArgument;
            auto** slots = static_cast<char**>(pArg1);
            const std::vector<AttachedDevice*> devices = a.listedNow();
            // Copying stops at the first null slot, while the count below covers all listed
            // devices: with three devices and two slots before the null, two texts are copied and
            // 3 is reported. The caller needs a null slot or at least as many buffers as there are
            // devices.
            for (std::size_t i = 0; i < devices.size() && slots[i]; ++i)
                copyListed(listedText(*devices[i], Flags), slots[i]);
            *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(devices.size());
            return FtOk;
        }
        case FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION:
        case FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER: {
            if (!pArg2)
                return FtInvalidArgument;
            const AttachedDevice* device = a.listed(reinterpret_cast<uintptr_t>(pArg1));
            if (!device)
                return FtDeviceNotFound;
            copyListed(listedText(*device, Flags), static_cast<char*>(pArg2));
            return FtOk;
        }
        case FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION: {
            if (!pArg2)
                return FtInvalidArgument;
            const AttachedDevice* device = a.listed(reinterpret_cast<uintptr_t>(pArg1));
            if (!device)
                return FtDeviceNotFound;
            // A location of 0 stands for a device that has none. It is told apart from an index
            // past the end, which was refused above.
            if (device->location == 0)
                return FtNotSupported;
            *static_cast<uint32_t*>(pArg2) = device->location;
            return FtOk;
        }
        default:
            return FtNotSupported;
        }
    });
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    Adapter& a = adapter();
    return a.onTable(Op::Open, argsOf(static_cast<int64_t>(deviceNumber)), [&](FT_HANDLE& issued) -> FT_STATUS {
        if (!pHandle)
            return FtInvalidArgument;
        // A negative number must not reach the cast, which would turn it into a huge index; it is
        // passed on as no device.
        const FT_STATUS status = a.open(deviceNumber < 0 ? nullptr : a.listed(static_cast<std::size_t>(deviceNumber)), issued);
        // The caller's handle is written only on success, so a failed open leaves its old value in
        // place.
        if (status == FtOk)
            *pHandle = issued;
        return status;
    });
}

FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle)
{
    Adapter& a = adapter();
    // Stays 0 for other flags, so the record holds no address from the caller, which would differ
    // from run to run.
    const uint64_t location = Flags == FT_OPEN_BY_LOCATION ? reinterpret_cast<uintptr_t>(pArg1) : 0;
    return a.onTable(Op::OpenEx, argsOf(location, Flags), [&](FT_HANDLE& issued) -> FT_STATUS {
        if (!pHandle || !pArg1)
            return FtInvalidArgument;
        AttachedDevice* device = nullptr;
        if (Flags == FT_OPEN_BY_LOCATION) {
            // Compared in 64 bits, so an argument wider than a location id matches nothing and is
            // not cut down to a device's id: 0x100000012 does not find 0x12.
            device = a.listedWhere([&](const AttachedDevice& d) { return d.location != 0 && d.location == location; });
        } else if (Flags == FT_OPEN_BY_SERIAL_NUMBER) {
            // The argument must be a null-terminated text; it is only read during this call. If
            // two listed devices share the serial number, the first one added is taken.
            const std::string_view serialNumber = static_cast<const char*>(pArg1);
            device = a.listedWhere([&](const AttachedDevice& d) { return d.serialNumber == serialNumber; });
        } else {
            return FtNotSupported;
        }
        const FT_STATUS status = a.open(device, issued);
        if (status == FtOk)
            *pHandle = issued;
        return status;
    });
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    // Uses onHandle directly because onOpenLine would stop at a device that is gone, and its
    // handle could then not be released.
    return adapter().onHandle(Op::Close, ftHandle, {}, {}, [&](AttachedDevice& device, bool open, int, uint32_t&) {
        // An open handle is released even when this is FtIoError, so closing after an unplug
        // reports the error and still frees the handle. An injected failure skips the whole body
        // and leaves the handle open.
        const FT_STATUS status = device.lineStatus(open, adapter().plugClock.now());
        if (open)
            adapter().release(ftHandle);
        return status;
    });
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return onOpenLine(Op::Read, ftHandle, argsOf(dwBytesToRead), [&](AttachedDevice& device, uint32_t& transferred) -> FT_STATUS {
        if (!lpBuffer || !lpdwBytesReturned)
            return FtInvalidArgument;
        const Time now = device.clock.now();
        if (device.peer && device.line.pending() < dwBytesToRead)
            device.line.receive(now, [&](std::string& more) { device.peer->idle(more); });
        uint32_t count = 0;
        if (dwBytesToRead > 0) {
            const Time deadline = now + std::chrono::milliseconds(device.readTimeoutMs);
            auto [arrived, returnAt] = device.line.read(dwBytesToRead, now, deadline);
            device.clock.waitUntil(returnAt);
            device.line.take(arrived, static_cast<char*>(lpBuffer));
            count = arrived;
        }
        *lpdwBytesReturned = transferred = count;
        return FtOk;
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    // A null buffer gives an empty view, so the record can cut it to length without touching the
    // pointer; the call itself is refused below.
    const std::string_view offered(static_cast<const char*>(lpBuffer), lpBuffer ? dwBytesToWrite : 0);
    return adapter().onHandle(Op::Write, ftHandle, argsOf(dwBytesToWrite), offered,
                              [&](AttachedDevice& device, bool open, int nth, uint32_t& transferred) -> FT_STATUS {
        // Done before the status check, so the write that unplugs already fails: with a count of
        // 3, writes 1 and 2 can pass and the third returns FtIoError. `>=` matters when the third
        // write has an injected failure, which skips this body; the fourth then unplugs.
        if (device.unplugAtWrite > 0 && nth >= device.unplugAtWrite)
            device.unplugged = true;
        if (const FT_STATUS status = device.lineStatus(open, adapter().plugClock.now()))
            return status;
        if (!lpBuffer || !lpdwBytesWritten)
            return FtInvalidArgument;
        // An injected short write lowers the amount before the line sees it. With 10 bytes offered
        // and 4 accepted, the call can return FtOk with 4 and need not wait for the timeout.
        const uint32_t count = std::min(dwBytesToWrite, device.acceptedByWrite(nth));
        const Time now = device.clock.now();
        const Time deadline = now + std::chrono::milliseconds(device.writeTimeoutMs);
        auto [taken, takenAt] = device.line.transmit(count, now, deadline);
        // If the line took less than `count`, the write lasts its full timeout, as a blocked one
        // does.
        device.clock.waitUntil(taken == count ? takenAt : deadline);

        *lpdwBytesWritten = transferred = taken;
        // An empty write must not reach the peer: the boot loader would take it as a malformed
        // frame and fall silent.
        if (taken > 0 && device.peer) {
            const std::string_view frame = offered.substr(0, taken);
            // The peer sees just the bytes taken, as one frame. It answers at once in real time,
            // but the reply starts on the line only when the frame has been sent, so a later read
            // waits for it.
            device.line.receive(device.line.transmitDoneAt(), [&](std::string& reply) { device.peer->received(frame, reply); });
        }
        return FtOk;
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return onOpenLine(Op::ResetDevice, ftHandle, {}, [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        device.line.discard(device.clock.now());
        return FtOk;
    });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return onOpenLine(Op::SetBaudRate, ftHandle, argsOf(BaudRate), [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        // Refused before the line is touched, so the earlier rate stays in force.
        if (BaudRate < kMinBaud || BaudRate > kMaxBaud)
            return FtInvalidArgument;
        device.line.setBaud(BaudRate);
        return FtOk;
    });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return onOpenLine(Op::SetDataCharacteristics, ftHandle, argsOf(WordLength, StopBits, Parity),
                      [&](AttachedDevice&, uint32_t&) -> FT_STATUS {
        // The stop-bit codes are not counts: 0 is one stop bit, 2 is two, and 1 is refused. The
        // settings are checked and recorded but change nothing on the simulated line.
        constexpr uint8_t kOneStopBit = 0, kTwoStopBits = 2, kLastParity = 4;
        const bool valid = (WordLength == 7 || WordLength == 8) && (StopBits == kOneStopBit || StopBits == kTwoStopBits) &&
                           Parity <= kLastParity;
        return valid ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return onOpenLine(Op::SetFlowControl, ftHandle, argsOf(FlowControl, XonChar, XoffChar),
                      [&](AttachedDevice&, uint32_t&) -> FT_STATUS {
        // None, RTS/CTS, DTR/DSR, XON/XOFF.
        constexpr std::array<uint16_t, 4> kFlowControls = {0x0000, 0x0100, 0x0200, 0x0400};
        // Like the data characteristics, the choice is checked without changing the line; XonChar
        // and XoffChar go into the record alone.
        return std::ranges::find(kFlowControls, FlowControl) != kFlowControls.end() ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return onOpenLine(Op::SetTimeouts, ftHandle, argsOf(ReadTimeout, WriteTimeout), [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        // Both take effect from the next read or write, which works out its deadline from them. A
        // timeout of 0 puts the deadline at the moment the call starts.
        device.readTimeoutMs = ReadTimeout;
        device.writeTimeoutMs = WriteTimeout;
        return FtOk;
    });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency)
{
    return onOpenLine(Op::SetLatencyTimer, ftHandle, argsOf(ucLatency), [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        if (ucLatency < kMinLatencyTimerMs)
            return FtInvalidArgument;
        device.line.setLatencyTimer(std::chrono::milliseconds(ucLatency), device.clock.now());
        return FtOk;
    });
}

}  // extern "C"
