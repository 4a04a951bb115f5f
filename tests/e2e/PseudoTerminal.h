// The far end of a serial line as a pseudo-terminal, and a stop by signal: what an
// emulated device plays on, for the end-to-end runs and the serial driver's benchmark.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

// Owns a file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// The line at 19200 baud, 8N1, raw. A pty pair shares one set of settings, which
// the program then sets alike; a pty has no speed, so the bytes cross at once.
inline bool setLine(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) < 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    return ::cfsetspeed(&settings, B19200) == 0 && ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

struct PseudoTerminal {
    Descriptor device;     // the master, non-blocking: the device plays here
    Descriptor keepOpen;   // the slave: without one open the master reads a hang-up,
                           // as before the program connects and after it disconnects
    std::string programEnd;  // the slave's path, which the program opens
};

inline std::optional<PseudoTerminal> openPseudoTerminal()
{
    Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    std::array<char, 128> name{};
    if (master.get() < 0 || ::grantpt(master.get()) < 0 || ::unlockpt(master.get()) < 0 ||
        ::ptsname_r(master.get(), name.data(), name.size()) != 0)
        return std::nullopt;
    Descriptor slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0)
        return std::nullopt;
    return PseudoTerminal{std::move(master), std::move(slave), name.data()};
}

// SIGTERM and SIGINT call `stop`, but only while the device waits with ppoll() under
// the mask returned here: none is lost between a check and a wait.
inline sigset_t stopSignalsOnlyWhileWaiting(void (*stop)(int))
{
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction action {};
    action.sa_handler = stop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return waitMask;
}
