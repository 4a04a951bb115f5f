// Ctrl+C and SIGTERM: each run stops at its next step, releases its adapter and
// reports itself cancelled. A repeated signal changes nothing more.
#pragma once

#include <atomic>

// Raised by SIGINT or SIGTERM once the handlers are installed; never lowered.
extern std::atomic<bool> interruptRaised;

void installInterruptHandlers();

// Keeps SIGINT and SIGTERM away from the threads started while it lives, so that
// their driver calls are never cut short by a signal and only the main thread takes them.
class InterruptsBlocked {
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
};
