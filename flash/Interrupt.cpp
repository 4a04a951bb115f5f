#include "flash/Interrupt.h"

#include <csignal>
#include <pthread.h>

std::atomic<bool> interruptRaised{false};

namespace {

std::atomic<unsigned> interruptsTaken{0};

// Lock-free atomics are all a signal handler may touch.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

constexpr int InterruptSignals[] = {SIGINT, SIGTERM};

extern "C" void raiseInterrupt(int)
{
    interruptRaised.store(true);
    interruptsTaken.fetch_add(1);
}

sigset_t interruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : InterruptSignals)
        sigaddset(&set, signal);
    return set;
}

}  // namespace

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = raiseInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : InterruptSignals)
        sigaction(signal, &action, nullptr);
}

std::function<bool()> interruptFromNowOn()
{
    return [before = interruptsTaken.load()] { return interruptsTaken.load() != before; };
}

InterruptsBlocked::InterruptsBlocked()
{
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptsBlocked::~InterruptsBlocked()
{
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
