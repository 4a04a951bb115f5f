// Ctrl+C and SIGTERM: each run stops at its next step, releases its adapter and
// reports itself cancelled. A signal during the final wait for the database ends
// that wait at once.
#pragma once

#include <atomic>
#include <functional>

// Raised by SIGINT or SIGTERM once the handlers are installed; never lowered.
extern std::atomic<bool> interruptRaised;

void installInterruptHandlers();

// True once SIGINT or SIGTERM has come after this call: what cuts a wait short.
std::function<bool()> interruptFromNowOn();

// Keeps SIGINT and SIGTERM away from the threads started while it lives, so that
// their driver calls are never cut short by a signal and only the main thread takes them.
class InterruptsBlocked {
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
};
