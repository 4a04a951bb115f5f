#include "bench/linefollow/Waits.h"

#include <csignal>
#include <stdexcept>
#include <thread>

namespace linefollow {
namespace {

using namespace std::chrono_literals;

constexpr auto Look = 10ms;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

}  // namespace

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void waitFor(const std::string& what, const std::function<bool()>& reached)
{
    for (const auto giveUp = Clock::now() + Hang; !reached(); std::this_thread::sleep_for(Look)) {
        if (interrupted)
            throw std::runtime_error("interrupted");
        if (Clock::now() > giveUp)
            throw std::runtime_error(what + ": not within " + std::to_string(Hang.count()) + " s");
    }
}

void sleepUntil(double wall)
{
    waitFor("the moment planned", [wall] { return now() >= wall; });
}

void endWaitsOnInterrupt()
{
    (void)std::signal(SIGINT, onInterrupt);
    (void)std::signal(SIGTERM, onInterrupt);
}

}  // namespace linefollow
