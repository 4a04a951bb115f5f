#include "platform/interrupt/Interrupts.h"

#include <atomic>
#include <windows.h>

namespace {

std::atomic<void (*)()> raiseOnEvent{nullptr};

// Runs on a thread the system starts for the event.
BOOL WINAPI takeEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        raiseOnEvent.load()();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Returning would end the process with the adapters held: the program's
        // return from main ends it instead, once the runs have stopped.
        raiseOnEvent.load()();
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void takeInterrupts(void (*raise)())
{
    raiseOnEvent.store(raise);
    ::SetConsoleCtrlHandler(takeEvent, TRUE);
}

InterruptsBlocked::InterruptsBlocked() = default;

InterruptsBlocked::~InterruptsBlocked() = default;
