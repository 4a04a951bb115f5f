// The user's request to stop: SIGINT and SIGTERM on POSIX; Ctrl+C, Ctrl+Break and
// the console window closed on Windows. InterruptsPosix.cpp, InterruptsWindows.cpp.
#pragma once

// Calls `raise` on every interrupt from now on, in a signal handler or on a thread
// of the system's: it may touch nothing but lock-free atomics. When the console
// window is closed, Windows ends the process as soon as the handler returns, so
// there the handler never returns: the process ends when the program has stopped
// its runs and returns from main.
void takeInterrupts(void (*raise)());

// Keeps interrupts away from the threads started while it lives, so that their
// driver calls are never cut short by a signal and only the main thread takes them.
// Nothing on Windows, where no thread is interrupted: the system calls the handler
// on a thread of its own.
class InterruptsBlocked {
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
};
