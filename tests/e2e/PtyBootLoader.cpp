// The module's boot loader, emulated on the far end of a serial line, for the
// end-to-end runs of the real program over the real serial driver.
//
//   pty-boot-loader [--line PATH] [--faults NAMES] [--stored FILE]
//
// Without --line it makes a pseudo-terminal pair, prints the path of the end
// the program opens on a line of its own, and plays the device on the other
// end. With --line it plays the device on the line at PATH (e.g. one end of a
// pair another tool made). Its line runs at 19200 baud, 8N1, raw (see setLine).
// --faults takes the boot-loader faults by the names of the simulated adapter
// (e.g. "wrong-identity"). On SIGTERM or
// SIGINT it writes the image the boot loader stored to FILE (standard output
// when none is given) and exits 0; 2 on a usage error, 1 when the line fails.
#include "platform/sim/BootLoader.h"
#include "tests/e2e/FrameSplitter.h"
#include "tests/e2e/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// The device's end of the line, and what keeps the line up while the program has it closed.
struct Line {
    Descriptor device;
    Descriptor keepOpen;
};

// A new pseudo-terminal pair: prints the program's end, plays the device on the master.
std::optional<Line> makePair()
{
    std::optional<PseudoTerminal> pair = openPseudoTerminal();
    if (!pair)
        return std::nullopt;
    std::cout << pair->programEnd << std::endl;
    return Line{std::move(pair->device), std::move(pair->keepOpen)};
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

    const sigset_t waitMask = stopSignalsOnlyWhileWaiting(requestStop);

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
