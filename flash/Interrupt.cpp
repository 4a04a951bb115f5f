/*
 * Each signal raises a lasting flag and adds to a count, which tells a new signal from an earlier
 * one.
 */
#include "flash/Interrupt.h"

std::atomic<bool> interruptRaised{false};

namespace {

std::atomic<unsigned> interruptsTaken{0};

// Lock-free atomics are all a signal handler may touch.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

void raiseInterrupt()
{
    interruptRaised.store(true);
    interruptsTaken.fetch_add(1);
}

}  // namespace

void installInterruptHandlers()
{
    takeInterrupts(raiseInterrupt);
}

std::function<bool()> interruptFromNowOn()
{
    // After one signal, `before` is 1, so only a second makes this true.
    return [before = interruptsTaken.load()] { return interruptsTaken.load() != before; };
}
