#include "flash/Interrupt.h"

#include <csignal>
#include <pthread.h>

std::atomic<bool> interruptRaised{false};

// A lock-free atomic is all a signal handler may touch.
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

constexpr int InterruptSignals[] = {SIGINT, SIGTERM};

extern "C" void raiseInterrupt(int)
{
    interruptRaised.store(true);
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
