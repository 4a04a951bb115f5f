#include "platform/comport/ComLine.h"

#include "platform/comport/ComPort.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace comport {
namespace {

constexpr DWORD openingBaudRate = CBR_19200;
constexpr BYTE openingWordLength = 8;

// The driver interface's codes for the line settings.
constexpr uint8_t oneStopBit = 0;
constexpr uint8_t twoStopBits = 2;
constexpr uint8_t noParity = 0;
constexpr uint8_t oddParity = 1;
constexpr uint8_t evenParity = 2;
constexpr uint16_t noFlowControl = 0;
constexpr uint16_t rtsCtsFlowControl = 0x0100;
constexpr uint16_t xonXoffFlowControl = 0x0400;

// A write cannot be told not to wait at all; the shortest time-out comes closest.
constexpr DWORD shortestWriteTimeoutMs = 1;

struct HandleDeleter {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleDeleter>;

// Reads the line settings, lets `change` edit them (false: a value it refuses) and applies them.
template <typename Change>
FT_STATUS changeSettings(HANDLE line, Change change)
{
    DCB settings{};
    settings.DCBlength = sizeof(settings);
    if (!::GetCommState(line, &settings))
        return FtIoError;
    if (!change(settings))
        return FtInvalidArgument;
    if (::SetCommState(line, &settings))
        return FtOk;
    return ::GetLastError() == ERROR_INVALID_PARAMETER ? FtInvalidArgument : FtIoError;
}

// Binary, no parity check, no handshake on any modem line, nothing replaced or dropped,
// and no error that stops the line until cleared.
void makeRaw(DCB& settings)
{
    settings.BaudRate = openingBaudRate;
    settings.ByteSize = openingWordLength;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fTXContinueOnXoff = TRUE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    settings.fAbortOnError = FALSE;
}

DWORD clampedMilliseconds(std::chrono::milliseconds duration)
{
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0, MAXDWORD - 1));
}

// A transfer that ran out of time completes with what moved meanwhile. Windows
// counts that a success; wine reports the time-out as an error.
bool endedByTimeout(DWORD error)
{
    return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT;
}

// One read or write, waited for until it completes: the line's time-outs bound it,
// and the driver ends it with an error when the adapter goes.
template <typename Io, typename Buffer>
FT_STATUS transfer(HANDLE line, Io io, Buffer* bytes, std::size_t size, uint32_t& moved)
{
    moved = 0;
    const OwnedHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done)
        return FtIoError;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    DWORD count = 0;
    if (!io(line, bytes, static_cast<DWORD>(size), nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING)
        return FtIoError;
    const bool completed = ::GetOverlappedResult(line, &overlapped, &count, TRUE);
    if (!completed && !endedByTimeout(::GetLastError()))
        return FtIoError;
    moved = count;
    return FtOk;
}

}  // namespace

std::unique_ptr<ComLine> ComLine::open(const std::string& name)
{
    // No sharing: a port another program holds fails here, and no other opens it while we do.
    const HANDLE line = ::CreateFileW(widened(devicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return nullptr;
    std::unique_ptr<ComLine> port(new ComLine(line));
    const bool configured = changeSettings(port->line, [](DCB& settings) {
        makeRaw(settings);
        return true;
    }) == FtOk;
    if (!configured || port->setTimeouts({}, {}) != FtOk)
        return nullptr;
    return port;
}

ComLine::~ComLine()
{
    ::CloseHandle(line);
}

FT_STATUS ComLine::discardBuffers()
{
    return ::PurgeComm(line, PURGE_RXCLEAR | PURGE_TXCLEAR) ? FtOk : FtIoError;
}

FT_STATUS ComLine::setBaudRate(uint32_t baudRate)
{
    return changeSettings(line, [&](DCB& settings) {
        settings.BaudRate = baudRate;
        return baudRate > 0;
    });
}

FT_STATUS ComLine::setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    return changeSettings(line, [&](DCB& settings) {
        if (wordLength != 7 && wordLength != 8)
            return false;
        settings.ByteSize = wordLength;
        switch (stopBits) {
        case oneStopBit: settings.StopBits = ONESTOPBIT; break;
        case twoStopBits: settings.StopBits = TWOSTOPBITS; break;
        default: return false;
        }
        switch (parity) {
        case noParity: settings.Parity = NOPARITY; break;
        case oddParity: settings.Parity = ODDPARITY; break;
        case evenParity: settings.Parity = EVENPARITY; break;
        default: return false;
        }
        settings.fParity = parity != noParity;
        return true;
    });
}

FT_STATUS ComLine::setFlowControl(uint16_t mode, uint8_t xonChar, uint8_t xoffChar)
{
    return changeSettings(line, [&](DCB& settings) {
        settings.fOutxCtsFlow = FALSE;
        settings.fRtsControl = RTS_CONTROL_ENABLE;
        settings.fOutX = FALSE;
        settings.fInX = FALSE;
        switch (mode) {
        case noFlowControl: return true;
        case rtsCtsFlowControl:
            settings.fOutxCtsFlow = TRUE;
            settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
            return true;
        case xonXoffFlowControl:
            settings.fOutX = TRUE;
            settings.fInX = TRUE;
            settings.XonChar = static_cast<char>(xonChar);
            settings.XoffChar = static_cast<char>(xoffChar);
            return true;
        default: return false;
        }
    });
}

FT_STATUS ComLine::setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write)
{
    COMMTIMEOUTS timeouts{};
    if (read.count() <= 0)
        timeouts.ReadIntervalTimeout = MAXDWORD;  // with no total: take what has come, at once
    else
        timeouts.ReadTotalTimeoutConstant = clampedMilliseconds(read);
    timeouts.WriteTotalTimeoutConstant = std::max(clampedMilliseconds(write), shortestWriteTimeoutMs);
    return ::SetCommTimeouts(line, &timeouts) ? FtOk : FtIoError;
}

FT_STATUS ComLine::read(std::span<std::byte> buffer, uint32_t& received)
{
    return transfer(line, ::ReadFile, buffer.data(), buffer.size(), received);
}

FT_STATUS ComLine::write(std::span<const std::byte> bytes, uint32_t& sent)
{
    return transfer(line, ::WriteFile, bytes.data(), bytes.size(), sent);
}

}  // namespace comport
