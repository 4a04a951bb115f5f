#include "platform/console/Console.h"

#include <io.h>
#include <windows.h>

namespace {

// The console's handle behind the C runtime's descriptor, or nothing.
HANDLE handleOf(int fd)
{
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle == -1 ? nullptr : reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// _isatty would also take the null device (NUL) for a console; GetConsoleMode does not.
bool isLiveConsole(int fd)
{
    const HANDLE console = handleOf(fd);
    DWORD mode = 0;
    if (!console || !::GetConsoleMode(console, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::optional<ConsoleSize> consoleSize(int fd)
{
    const HANDLE console = handleOf(fd);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console || !::GetConsoleScreenBufferInfo(console, &info))
        return std::nullopt;
    const SMALL_RECT& window = info.srWindow;
    const int height = window.Bottom - window.Top + 1;
    const int width = window.Right - window.Left + 1;
    if (height <= 0 || width <= 0)
        return std::nullopt;
    return ConsoleSize{height, width};
}
