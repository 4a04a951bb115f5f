#include "platform/console/StandardInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace {

constexpr int InputFd = 0;
constexpr std::size_t ReadSize = 256;  // a few scans at a time

}  // namespace

struct StandardInput::System {
    std::optional<termios> saved;  // the terminal's settings, where standard input is one
};

StandardInput::StandardInput() : system(std::make_unique<System>())
{
    termios settings{};
    if (::isatty(InputFd) != 1 || ::tcgetattr(InputFd, &settings) != 0)
        return;
    system->saved = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(InputFd, TCSANOW, &settings);
}

StandardInput::~StandardInput()
{
    if (system->saved)
        ::tcsetattr(InputFd, TCSANOW, &*system->saved);
}

std::string StandardInput::read(std::chrono::milliseconds wait)
{
    if (atEnd)
        return {};
    pollfd input{InputFd, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0)
        return {};  // nothing came, or a signal cut the wait short
    std::array<char, ReadSize> bytes{};
    const ssize_t length = ::read(InputFd, bytes.data(), bytes.size());
    if (length > 0)
        return std::string(bytes.data(), static_cast<std::size_t>(length));
    // A closed pipe, a file read to its end, or no standard input at all.
    if (length == 0 || (errno != EINTR && errno != EAGAIN))
        atEnd = true;
    return {};
}
