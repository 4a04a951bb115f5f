// The module's boot loader, emulated on the far end of a serial line, for the
// end-to-end runs of the real program over the real serial driver.
//
//   pty-boot-loader [--line PATH] [--faults NAMES] [--stored FILE]
//
// Without --line it makes a pseudo-terminal pair, prints the path of the end
// the program opens on a line of its own, and plays the device on the other
// end. With --line it plays the device on the line at PATH (e.g. one end of a
// pair another tool made). Its line runs at 19200 baud, 8N1, raw (a pty pair
// shares one set of settings, which the program then sets alike); a pty has no
// speed, so the bytes cross at once. --faults takes the boot-loader faults by
// the names of the simulated adapter (e.g. "wrong-identity"). On SIGTERM or
// SIGINT it writes the image the boot loader stored to FILE (standard output
// when none is given) and exits 0; 2 on a usage error, 1 when the line fails.
#include "platform/sim/BootLoader.h"
#include "tests/e2e/FrameSplitter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr speed_t lineSpeed = B19200;
constexpr std::size_t readChunk = 256;
// How long the line stays quiet before the boot loader is asked whether it has
// more to say (a chattering one does); also how often a hung-up line is tried again.
constexpr timespec idleTick{0, 10'000'000};

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

struct Options {
    std::string line;  // empty: make a pseudo-terminal pair
    std::string faults;
    std::string stored;  // empty: standard output
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 == argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (name == "--line")
            options.line = value;
        else if (name == "--faults")
            options.faults = value;
        else if (name == "--stored")
            options.stored = value;
        else
            return std::nullopt;
    }
    return options;
}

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

bool setLine(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) < 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    return ::cfsetspeed(&settings, lineSpeed) == 0 && ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// The device's end of the line, and what keeps the line up while the program has it closed.
struct Line {
    Descriptor device;
    Descriptor keepOpen;
};

// A new pseudo-terminal pair: prints the program's end, plays the device on the master.
std::optional<Line> makePair()
{
    Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    std::array<char, 128> name{};
    if (master.get() < 0 || ::grantpt(master.get()) < 0 || ::unlockpt(master.get()) < 0 ||
        ::ptsname_r(master.get(), name.data(), name.size()) != 0)
        return std::nullopt;
    // Without an open slave the master reads a hang-up, as before the program
    // connects and after it disconnects.
    Descriptor slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0)
        return std::nullopt;
    std::cout << name.data() << std::endl;
    return Line{std::move(master), std::move(slave)};
}

std::optional<Line> openLine(const std::string& path)
{
    Descriptor device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (device.get() < 0)
        return std::nullopt;
    return Line{std::move(device), Descriptor()};
}

// Answers the program until a stop is requested; false when the line fails.
bool serve(int line, sim::BootLoader& bootLoader, const sigset_t& waitMask)
{
    FrameSplitter frames;
    std::string output;  // replies the line has not taken yet
    while (!stopRequested) {
        pollfd ready{line, static_cast<short>(POLLIN | (output.empty() ? 0 : POLLOUT)), 0};
        const int events = ::ppoll(&ready, 1, &idleTick, &waitMask);
        if (events < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (events == 0) {
            if (output.empty())
                bootLoader.idle(output);
            continue;
        }
        if (ready.revents & POLLIN) {
            std::array<char, readChunk> chunk;
            const ssize_t got = ::read(line, chunk.data(), chunk.size());
            if (got > 0)
                frames.take({chunk.data(), static_cast<std::size_t>(got)},
                            [&](std::string_view frame) { bootLoader.received(frame, output); });
        }
        if ((ready.revents & POLLOUT) && !output.empty()) {
            const ssize_t sent = ::write(line, output.data(), output.size());
            if (sent > 0)
                output.erase(0, sent);
        }
        if (ready.revents & (POLLHUP | POLLERR))
            ::ppoll(nullptr, 0, &idleTick, &waitMask);  // nobody on the other end: no busy loop
    }
    return true;
}

bool writeStored(const std::string& image, const std::string& path)
{
    if (path.empty()) {
        std::cout.write(image.data(), static_cast<std::streamsize>(image.size()));
        return static_cast<bool>(std::cout.flush());
    }
    std::ofstream file(path, std::ios::binary);
    return static_cast<bool>(file.write(image.data(), static_cast<std::streamsize>(image.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    const std::optional<sim::BootLoaderFaults> faults = options ? sim::faultsFromNames(options->faults) : std::nullopt;
    if (!options || !faults) {
        std::cerr << "usage: " << argv[0] << " [--line PATH] [--faults NAMES] [--stored FILE]\n";
        return 2;
    }

    // The stop signals arrive only while waiting for the line, so none is lost between a check and a wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);

    const std::optional<Line> line = options->line.empty() ? makePair() : openLine(options->line);
    if (!line || !setLine(line->device.get())) {
        std::cerr << argv[0] << ": no line: " << std::strerror(errno) << '\n';
        return 1;
    }
    sim::BootLoader bootLoader(*faults);
    if (!serve(line->device.get(), bootLoader, waitMask)) {
        std::cerr << argv[0] << ": the line failed: " << std::strerror(errno) << '\n';
        return 1;
    }
    return writeStored(bootLoader.storedImage(), options->stored) ? 0 : 1;
}
