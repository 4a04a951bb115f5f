/*
 * Opens a scanner's COM port through the Win32 calls and reads it with a time-out. The open claims
 * the port, then edits the settings the driver reports. On failure it returns a text with the
 * system's reason, and System closes the handle. A read sets its time-outs anew, since each call
 * may bring another wait.
 */
#include "platform/scanner/ScannerLine.h"

#include "platform/comport/ComPort.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <array>

namespace {

constexpr DWORD ReadSize = 256;  // a few scans at a time

}  // namespace

struct ScannerLine::System {
    // CreateFileW reports failure with this value, not with null, so it also marks a line never
    // opened.
    HANDLE line = INVALID_HANDLE_VALUE;

    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System()
    {
        if (line != INVALID_HANDLE_VALUE)
            ::CloseHandle(line);
    }
};

ScannerLine::ScannerLine(std::unique_ptr<System> system) : system(std::move(system)) {}

ScannerLine::~ScannerLine() = default;

std::variant<std::unique_ptr<ScannerLine>, std::string> ScannerLine::open(const std::string& port, int baud)
{
    auto system = std::make_unique<System>();
    // No sharing: the open is the port's lock, as for an adapter's.
    system->line = ::CreateFileW(widened(comport::devicePath(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (system->line == INVALID_HANDLE_VALUE)
        return "the scanner's port " + port + " cannot be opened: " + systemReason(::GetLastError());
    DCB settings{};
    settings.DCBlength = sizeof(settings);
    // Fills in the driver's current settings, so the fields not set below keep their values; a
    // handle that is no serial port fails here.
    if (!::GetCommState(system->line, &settings))
        return port + " is no serial port: " + systemReason(::GetLastError());
    // No table of speeds here: the driver refuses one it cannot set, in SetCommState.
    settings.BaudRate = static_cast<DWORD>(baud);
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    // Otherwise a framing or overrun error would stop all reads until ClearCommError is called.
    settings.fAbortOnError = FALSE;
    if (!::SetCommState(system->line, &settings))
        return "the scanner's port " + port + " takes no 8N1 at " + std::to_string(baud) + ": " +
               systemReason(::GetLastError());
    return std::unique_ptr<ScannerLine>(new ScannerLine(std::move(system)));
}

std::optional<std::string> ScannerLine::read(std::chrono::milliseconds wait)
{
    // Back with the first bytes, or with none once `wait` has passed.
    COMMTIMEOUTS timeouts{};
    // With both values at MAXDWORD, a wait of 200 returns buffered bytes at once, or else waits up
    // to 200 ms for the first.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(wait.count());
    if (!::SetCommTimeouts(system->line, &timeouts))
        return std::nullopt;
    std::array<char, ReadSize> bytes{};
    DWORD length = 0;
    // A time-out is no failure: the read succeeds with length 0 and gives "".
    if (!::ReadFile(system->line, bytes.data(), static_cast<DWORD>(bytes.size()), &length, nullptr))
        return std::nullopt;  // the scanner has gone
    return std::string(bytes.data(), length);
}
