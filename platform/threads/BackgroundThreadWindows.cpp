#include "platform/threads/BackgroundThread.h"

// Windows calls a console's Ctrl+C and close handlers on a thread of its own,
// never on a thread of the program's: there is nothing to keep away.
std::thread backgroundThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}
