#include "platform/serial/SerialPort.h"

#include "platform/lock/LineLock.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <thread>

namespace serialdriver {
namespace {

using Clock = std::chrono::steady_clock;

struct BaudRate {
    uint32_t rate;
    speed_t speed;
};
constexpr std::array standardBaudRates{
    BaudRate{50, B50},           BaudRate{75, B75},           BaudRate{110, B110},         BaudRate{134, B134},
    BaudRate{150, B150},         BaudRate{200, B200},         BaudRate{300, B300},         BaudRate{600, B600},
    BaudRate{1200, B1200},       BaudRate{1800, B1800},       BaudRate{2400, B2400},       BaudRate{4800, B4800},
    BaudRate{9600, B9600},       BaudRate{19200, B19200},     BaudRate{38400, B38400},     BaudRate{57600, B57600},
    BaudRate{115200, B115200},   BaudRate{230400, B230400},   BaudRate{460800, B460800},   BaudRate{500000, B500000},
    BaudRate{576000, B576000},   BaudRate{921600, B921600},   BaudRate{1000000, B1000000}, BaudRate{1152000, B1152000},
    BaudRate{1500000, B1500000}, BaudRate{2000000, B2000000}, BaudRate{2500000, B2500000}, BaudRate{3000000, B3000000},
};

// The driver interface's codes for the line settings.
constexpr uint8_t oneStopBit = 0;
constexpr uint8_t twoStopBits = 2;
constexpr uint8_t noParity = 0;
constexpr uint8_t oddParity = 1;
constexpr uint8_t evenParity = 2;
constexpr uint16_t noFlowControl = 0;
constexpr uint16_t rtsCtsFlowControl = 0x0100;
constexpr uint16_t xonXoffFlowControl = 0x0400;

// Reads the line settings, lets `change` edit them (false: a value it refuses) and applies them.
template <typename Change>
FT_STATUS changeSettings(int fd, Change change)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) < 0)
        return FtIoError;
    if (!change(settings))
        return FtInvalidArgument;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? FtOk : FtIoError;
}

bool makeRaw(int fd)
{
    return changeSettings(fd, [](termios& settings) {
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        // At least one byte per read: with O_NONBLOCK an idle line then answers EAGAIN,
        // so a read that returns nothing can only mean the line hung up.
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        return true;
    }) == FtOk;
}

// FTDI chips hold a short reply back for 16 ms unless asked for low latency. Returns
// the serial flags to restore, or nothing where the driver has none (a pty) or refuses.
std::optional<int> requestLowLatency(int fd)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) < 0)
        return std::nullopt;
    const int saved = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &serial) < 0)
        return std::nullopt;
    return saved;
}

int millisecondsUntil(Clock::time_point deadline)
{
    // Rounded up, so a poll never wakes before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Waits until `fd` is ready for `events` or the deadline passes: false when the line hung up or failed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd entry{fd, events, 0};
    if (::poll(&entry, 1, millisecondsUntil(deadline)) < 0)
        return errno == EINTR;  // a signal: the caller tries again within the deadline
    return !(entry.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Moves bytes with `io` (::read or ::write) until all have moved or the time-out has passed.
// Where the rest cannot cross the line sooner than `perByte` each, it waits that long before
// it looks again, instead of waking for every piece the adapter hands over.
template <typename Byte, typename Io>
FT_STATUS transfer(int fd, Io io, std::span<Byte> bytes, uint32_t& moved, short readyEvent, std::chrono::milliseconds timeout,
                   Clock::duration perByte = {})
{
    // Counted from the first system call: most calls move everything with it and never read the clock.
    std::optional<Clock::time_point> deadline;
    const auto waitEndsAt = [&] {
        if (!deadline)
            deadline = Clock::now() + timeout;
        return *deadline;
    };
    moved = 0;
    while (moved < bytes.size()) {
        const ssize_t count = io(fd, bytes.data() + moved, bytes.size() - moved);
        if (count > 0) {
            moved += count;
            const auto rest = static_cast<Clock::rep>(bytes.size() - moved);
            if (rest > 0 && perByte > Clock::duration::zero())
                std::this_thread::sleep_until(std::min(waitEndsAt(), Clock::now() + perByte * rest));
        } else if (count < 0 && errno == EAGAIN) {
            if (Clock::now() >= waitEndsAt())
                return FtOk;
            if (!waitFor(fd, readyEvent, *deadline))
                return FtIoError;
        } else if (count == 0 || errno != EINTR) {
            // End of file: the line hung up, the adapter is gone; or EIO or ENXIO after an unplug, among others.
            return FtIoError;
        }
    }
    return FtOk;
}

// How long one character takes on the line as it is set: start bit, data bits, parity, stop bits.
Clock::duration characterTimeOf(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) < 0)
        return {};
    const auto rate = std::ranges::find(standardBaudRates, ::cfgetospeed(&settings), &BaudRate::speed);
    if (rate == standardBaudRates.end())
        return {};
    int dataBits = 8;
    switch (settings.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: break;
    }
    const int bits = 1 + dataBits + ((settings.c_cflag & PARENB) ? 1 : 0) + ((settings.c_cflag & CSTOPB) ? 2 : 1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds{bits}) / rate->rate;
}

// Every exclusive use the line and the system offer, for our frames must never
// interleave with another program's. flock holds even for root, whom TIOCEXCL lets
// past, and on lines without the exclusivity ioctls (some tty drivers answer ENOTTY).
bool takeExclusiveUse(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        return false;
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) < 0)
        return true;
    // An exclusive line is ours already or another program's that took no lock.
    return !exclusive && ::ioctl(fd, TIOCEXCL) == 0;
}

}  // namespace

FileDescriptor::~FileDescriptor()
{
    if (valid())
        ::close(fd);
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& node)
{
    // The lock file before the open: opening a line toggles its modem lines, which
    // a terminal program holding the line by its lock file alone must not see.
    std::optional<LockFile> lockFile = LockFile::take(node);
    if (!lockFile)
        return nullptr;
    FileDescriptor line(::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line.valid() || !takeExclusiveUse(line.get()))
        return nullptr;
    std::unique_ptr<SerialPort> port(new SerialPort(std::move(*lockFile), std::move(line)));
    if (!makeRaw(port->line.get()))
        return nullptr;
    port->savedSerialFlags = requestLowLatency(port->line.get());
    port->characterTime = characterTimeOf(port->line.get());
    return port;
}

SerialPort::~SerialPort()
{
    serial_struct serial{};
    if (savedSerialFlags && ::ioctl(line.get(), TIOCGSERIAL, &serial) == 0) {
        serial.flags = *savedSerialFlags;
        ::ioctl(line.get(), TIOCSSERIAL, &serial);
    }
    // A pty keeps exclusive use after our close while its other end stays open.
    ::ioctl(line.get(), TIOCNXCL);
}

FT_STATUS SerialPort::discardBuffers()
{
    return ::tcflush(line.get(), TCIOFLUSH) == 0 ? FtOk : FtIoError;
}

FT_STATUS SerialPort::setBaudRate(uint32_t baudRate)
{
    const auto known = std::ranges::find(standardBaudRates, baudRate, &BaudRate::rate);
    if (known == standardBaudRates.end())
        return FtInvalidArgument;
    const FT_STATUS status =
        changeSettings(line.get(), [&](termios& settings) { return ::cfsetspeed(&settings, known->speed) == 0; });
    characterTime = characterTimeOf(line.get());
    return status;
}

FT_STATUS SerialPort::setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    const FT_STATUS status = changeSettings(line.get(), [&](termios& settings) {
        settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
        switch (wordLength) {
        case 7: settings.c_cflag |= CS7; break;
        case 8: settings.c_cflag |= CS8; break;
        default: return false;
        }
        switch (stopBits) {
        case oneStopBit: break;
        case twoStopBits: settings.c_cflag |= CSTOPB; break;
        default: return false;
        }
        switch (parity) {
        case noParity: break;
        case oddParity: settings.c_cflag |= PARENB | PARODD; break;
        case evenParity: settings.c_cflag |= PARENB; break;
        default: return false;
        }
        return true;
    });
    characterTime = characterTimeOf(line.get());
    return status;
}

FT_STATUS SerialPort::setFlowControl(uint16_t mode, uint8_t xonChar, uint8_t xoffChar)
{
    return changeSettings(line.get(), [&](termios& settings) {
        settings.c_cflag &= ~CRTSCTS;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        switch (mode) {
        case noFlowControl: return true;
        case rtsCtsFlowControl: settings.c_cflag |= CRTSCTS; return true;
        case xonXoffFlowControl:
            settings.c_iflag |= IXON | IXOFF;
            settings.c_cc[VSTART] = xonChar;
            settings.c_cc[VSTOP] = xoffChar;
            return true;
        default: return false;
        }
    });
}

void SerialPort::setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write)
{
    readTimeout = read;
    writeTimeout = write;
}

FT_STATUS SerialPort::read(std::span<std::byte> buffer, uint32_t& received)
{
    return transfer(line.get(), ::read, buffer, received, POLLIN, readTimeout, characterTime);
}

FT_STATUS SerialPort::write(std::span<const std::byte> bytes, uint32_t& sent)
{
    return transfer(line.get(), ::write, bytes, sent, POLLOUT, writeTimeout);
}

}  // namespace serialdriver
