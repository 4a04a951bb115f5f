#include "platform/sockets/SocketWait.h"
#include "platform/widetext/WideText.h"

#include <winsock2.h>


SocketWaited waitForSocket(std::intptr_t socket, SocketEvent event, std::chrono::milliseconds longest)
{
    // select, as libpq itself waits on Windows: a connection refused shows among the
    // exceptions, where WSAPoll of older Windows 10 never tells it.
    const auto handle = static_cast<SOCKET>(socket);
    fd_set reading, writing, failing;
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    FD_ZERO(&failing);
    if (event != SocketEvent::Writable)
        FD_SET(handle, &reading);
    if (event != SocketEvent::Readable)
        FD_SET(handle, &writing);
    FD_SET(handle, &failing);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longest);
    timeval limit{static_cast<long>(seconds.count()), static_cast<long>((longest - seconds).count() * 1000)};
    const int ready = select(0, &reading, &writing, &failing, &limit);
    if (ready == SOCKET_ERROR)
        return {false, systemReason(static_cast<unsigned long>(WSAGetLastError()))};
    return {ready > 0, std::nullopt};
}
