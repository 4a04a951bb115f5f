#include "platform/sockets/SocketWait.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

SocketWaited waitForSocket(std::intptr_t socket, SocketEvent event, std::chrono::milliseconds longest)
{
    const auto events = static_cast<short>(event == SocketEvent::Readable   ? POLLIN
                                           : event == SocketEvent::Writable ? POLLOUT
                                                                            : POLLIN | POLLOUT);
    pollfd waited{static_cast<int>(socket), events, 0};
    const int ready = ::poll(&waited, 1, static_cast<int>(longest.count()));
    if (ready < 0 && errno != EINTR)
        return {false, std::strerror(errno)};
    return {ready > 0, std::nullopt};
}
