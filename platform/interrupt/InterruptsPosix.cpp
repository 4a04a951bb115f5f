/*
 * Routes the interrupt signals to one callback and masks them in the calling thread; threads
 * started under the mask inherit it.
 */
#include "platform/interrupt/Interrupts.h"

#include <csignal>
#include <pthread.h>

namespace {

constexpr int InterruptSignals[] = {SIGINT, SIGTERM};

// sigaction takes a function of one int; the handler calls the caller's.
void (*raiseOnSignal)() = nullptr;

extern "C" void takeSignal(int)
{
    raiseOnSignal();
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

void takeInterrupts(void (*raise)())
{
    // Set before the handlers are installed, as a signal may arrive the moment the first one is.
    raiseOnSignal = raise;
    struct sigaction action {};
    action.sa_handler = takeSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted resume after the handler instead of failing with
    // EINTR.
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
