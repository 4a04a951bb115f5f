// A bench of modules for the serial driver: N emulated boot loaders (the end-to-end
// runs' one), each on the far end of a pseudo-terminal of its own, all served by one
// event loop in this process, and paced on their side as on a line at 19200 baud,
// 8N1: a frame reaches its boot loader when its last character would have crossed
// the line, and a reply leaves at the same pace, handed over in pieces as a USB
// adapter hands them to its host.
//
//   pty_boot_loaders N
//
// Prints the paths of the N ends the program opens, one a line, and serves them
// until SIGTERM or SIGINT; then exits 0. 2 on a usage error, 1 when a line fails.
#include "platform/sim/BootLoader.h"
#include "tests/e2e/FrameSplitter.h"
#include "tests/e2e/PseudoTerminal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

constexpr int MostLines = 256;
constexpr std::size_t ReadChunk = 1024;
// 10 bits a character (start, 8 data, stop) at 19200 baud.
constexpr Duration CharacterTime{10 * 1'000'000'000LL / 19200};
// An FTDI chip holds what it received for up to 16 ms (its latency timer) before it
// sends it to the host; a reply longer than that arrives in pieces of this length.
constexpr Duration HandOverTime{16'000'000};

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// Bytes the program wrote, and when their last character has crossed the line.
struct Arrival {
    Clock::time_point at;
    std::string bytes;
};

// One module on the far end of one pseudo-terminal.
class PacedLine {
public:
    explicit PacedLine(PseudoTerminal line) : line(std::move(line)) {}

    int fd() const { return line.device.get(); }
    const std::string& programEnd() const { return line.programEnd; }

    // Takes what the program wrote; false when the line failed.
    bool readFromProgram(Clock::time_point now)
    {
        std::array<char, ReadChunk> chunk;
        const ssize_t got = ::read(fd(), chunk.data(), chunk.size());
        if (got < 0)
            return errno == EAGAIN || errno == EINTR || errno == EIO;  // EIO: the program has it closed
        receiveLineFree = std::max(now, receiveLineFree) + got * CharacterTime;
        arriving.push_back({receiveLineFree, std::string(chunk.data(), static_cast<std::size_t>(got))});
        return true;
    }

    // Hands what has arrived by `now` to the boot loader and what its replies have
    // sent by then to the program; false when the line failed.
    bool serve(Clock::time_point now)
    {
        while (!arriving.empty() && arriving.front().at <= now) {
            const Arrival arrival = std::move(arriving.front());
            arriving.pop_front();
            if (replying.empty())
                sendLineFree = std::max(sendLineFree, arrival.at);
            frames.take(arrival.bytes, [&](std::string_view frame) { bootLoader.received(frame, replying); });
        }
        if (replying.empty() || now < sendLineFree + CharacterTime)
            return true;
        const auto crossed = static_cast<std::size_t>((now - sendLineFree) / CharacterTime);
        const std::size_t sent = std::min(replying.size(), crossed);
        const ssize_t written = ::write(fd(), replying.data(), sent);
        if (written < 0)
            return errno == EAGAIN || errno == EINTR;
        replying.erase(0, static_cast<std::size_t>(written));
        sendLineFree += written * CharacterTime;
        return true;
    }

    // When serve() has work next: the next frame's arrival, or the next piece of a reply.
    Clock::time_point nextWork() const
    {
        Clock::time_point next = Clock::time_point::max();
        if (!arriving.empty())
            next = arriving.front().at;
        if (!replying.empty()) {
            const auto piece = std::min<Duration>(replying.size() * CharacterTime, HandOverTime);
            next = std::min(next, sendLineFree + piece);
        }
        return next;
    }

private:
    PseudoTerminal line;
    FrameSplitter frames;
    sim::BootLoader bootLoader;
    std::deque<Arrival> arriving;
    Clock::time_point receiveLineFree;
    std::string replying;             // reply characters not yet on the line's far end
    Clock::time_point sendLineFree;   // when the first of them has crossed, less one character time
};

std::unique_ptr<PacedLine> makeLine()
{
    std::optional<PseudoTerminal> line = openPseudoTerminal();
    if (!line || !setLine(line->device.get()))
        return nullptr;
    return std::make_unique<PacedLine>(std::move(*line));
}

timespec timeUntil(Clock::time_point next, Clock::time_point now)
{
    const auto left = std::chrono::duration_cast<Duration>(next - now).count();
    return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

// Serves every line until a stop is requested; false when one fails.
bool serve(std::vector<std::unique_ptr<PacedLine>>& lines, const sigset_t& waitMask)
{
    std::vector<pollfd> ready;
    ready.reserve(lines.size());
    for (const auto& line : lines)
        ready.push_back({line->fd(), POLLIN, 0});
    while (!stopRequested) {
        Clock::time_point next = Clock::time_point::max();
        for (const auto& line : lines)
            next = std::min(next, line->nextWork());
        const Clock::time_point now = Clock::now();
        const timespec wait = next == Clock::time_point::max() ? timespec{1, 0} : timeUntil(std::max(next, now), now);
        if (::ppoll(ready.data(), ready.size(), &wait, &waitMask) < 0 && errno != EINTR)
            return false;
        const Clock::time_point woken = Clock::now();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if ((ready[i].revents & POLLIN) && !lines[i]->readFromProgram(woken))
                return false;
            if (!lines[i]->serve(woken))
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count < 1 || count > MostLines) {
        std::fprintf(stderr, "usage: %s N    (1 to %d lines)\n", argv[0], MostLines);
        return 2;
    }

    const sigset_t waitMask = stopSignalsOnlyWhileWaiting(requestStop);

    std::vector<std::unique_ptr<PacedLine>> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(makeLine());
        if (!lines.back()) {
            std::fprintf(stderr, "%s: no pseudo-terminal: %s\n", argv[0], std::strerror(errno));
            return 1;
        }
        std::printf("%s\n", lines.back()->programEnd().c_str());
    }
    std::fflush(stdout);
    if (!serve(lines, waitMask)) {
        std::fprintf(stderr, "%s: a line failed: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    return 0;
}
