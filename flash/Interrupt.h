// Ctrl+C and SIGTERM (on Windows also Ctrl+Break and the console window closed):
// each run stops at its next step, releases its adapter and reports itself
// cancelled. A signal during the final wait for the database ends that wait at once.
#pragma once

#include "platform/interrupt/Interrupts.h"

#include <atomic>
#include <functional>

// Raised by SIGINT or SIGTERM once the handlers are installed; never lowered.
extern std::atomic<bool> interruptRaised;

void installInterruptHandlers();

// True once SIGINT or SIGTERM has come after this call: what cuts a wait short.
std::function<bool()> interruptFromNowOn();
