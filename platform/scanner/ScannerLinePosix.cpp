/*
 * Opens a scanner's serial port through termios and hands over its bytes as they arrive. The open
 * checks the speed, takes the port's lock file, opens the device, claims it, and only then changes
 * its settings, so a port in use elsewhere keeps its own. Each failure returns a text for the
 * user, and the half-built System closes whatever it had opened on the way out. A read takes at
 * most one buffer, so a long scan may arrive over several calls.
 */
#include "platform/scanner/ScannerLine.h"

#include "platform/lock/LineHolder.h"
#include "platform/lock/LineLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t ReadSize = 256;  // a few scans at a time

struct Speed {
    int baud;
    speed_t speed;
};

// The speeds scanners are set to.
constexpr std::array Speeds{Speed{1200, B1200},   Speed{2400, B2400},   Speed{4800, B4800},
                            Speed{9600, B9600},   Speed{19200, B19200}, Speed{38400, B38400},
                            Speed{57600, B57600}, Speed{115200, B115200}};

// The holder is looked up only after a lock was refused. When none is found, the text names no
// program.
std::string openProblem(const std::string& port, const std::string& serial)
{
    if (const auto holder = lineHolder(port))
        return inUseText(port, serial, *holder);
    return port + " is in use by another program";
}

}  // namespace

struct ScannerLine::System {
    LockFile lockFile;  // goes after the line: nobody takes the line while we still have it open
    int fd = -1;

    explicit System(LockFile lock) : lockFile(std::move(lock)) {}
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ScannerLine::ScannerLine(std::unique_ptr<System> system) : system(std::move(system)) {}

ScannerLine::~ScannerLine() = default;

std::variant<std::unique_ptr<ScannerLine>, std::string> ScannerLine::open(const std::string& port, int baud)
{
    const auto speed = std::ranges::find(Speeds, baud, &Speed::baud);
    if (speed == Speeds.end())
        return "--scanner-baud " + std::to_string(baud) + " is no speed a scanner takes (1200 to 115200)";
    std::optional<LockFile> lockFile = LockFile::take(port);
    if (!lockFile)
        return openProblem(port, "the scanner");
    auto system = std::make_unique<System>(std::move(*lockFile));
    // O_NONBLOCK keeps the open from waiting for a carrier and lets a read of an idle line answer
    // EAGAIN. O_NOCTTY keeps the port from becoming the process's controlling terminal.
    system->fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (system->fd < 0)
        return "the scanner's port " + port + " cannot be opened: " + std::strerror(errno);
    // The same exclusive use as an adapter's line: no other program reads the scans.
    if (::flock(system->fd, LOCK_EX | LOCK_NB) != 0)
        return openProblem(port, "the scanner");
    ::ioctl(system->fd, TIOCEXCL);
    termios settings{};
    if (::tcgetattr(system->fd, &settings) != 0)
        return port + " is no serial port: " + std::strerror(errno);
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
    // CLOCAL ignores the modem lines, so a scanner that raises no carrier is read all the same.
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetspeed(&settings, speed->speed);
    if (::tcsetattr(system->fd, TCSANOW, &settings) != 0)
        return "the scanner's port " + port + " takes no 8N1 at " + std::to_string(baud) + ": " + std::strerror(errno);
    // The constructor is private, which make_unique cannot reach.
    return std::unique_ptr<ScannerLine>(new ScannerLine(std::move(system)));
}

std::optional<std::string> ScannerLine::read(std::chrono::milliseconds wait)
{
    // poll reports a hang-up even though only POLLIN is asked for, so a lost line gets past the
    // wait and shows in the read below.
    pollfd line{system->fd, POLLIN, 0};
    const int ready = ::poll(&line, 1, static_cast<int>(wait.count()));
    if (ready <= 0)
        return std::string();  // nothing came, or a signal cut the wait short
    std::array<char, ReadSize> bytes{};
    const ssize_t length = ::read(system->fd, bytes.data(), bytes.size());
    if (length > 0)
        return std::string(bytes.data(), static_cast<std::size_t>(length));
    // A wake-up with nothing to read is an idle line, not a lost one.
    if (length < 0 && (errno == EAGAIN || errno == EINTR))
        return std::string();
    return std::nullopt;  // hung up: the scanner has gone
}
