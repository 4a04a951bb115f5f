/*
 * Asks the terminal driver about a descriptor; a size with zero rows or columns counts as unknown.
 */
#include "platform/console/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool isLiveConsole(int fd)
{
    return ::isatty(fd) == 1;
}

std::optional<ConsoleSize> consoleSize(int fd)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return std::nullopt;
    return ConsoleSize{size.ws_row, size.ws_col};
}
