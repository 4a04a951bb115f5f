/*
 * Relays bytes between clients and a server on the loopback address from one background thread
 * that waits in poll. The public calls set an atomic flag and then write a byte to a pipe, which
 * ends the wait so that the loop sees the flag. The list of connections belongs to the forwarding
 * thread alone and so needs no lock.
 */
#include "tests/support/StallingProxy.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t ChunkBytes = 65536;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Writes all of `bytes`; false when the peer is gone.
bool writeAll(int socket, const char* bytes, std::size_t size)
{
    // send may take only part: if 40000 of 65536 bytes go, the next round starts at byte 40000
    // with 25536 left.
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
        // test process.
        const ssize_t written = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

StallingProxy::StallingProxy(int serverPort) : serverPort(serverPort)
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(wakeUp) != 0)
        throw std::runtime_error("the proxy cannot listen");
    listening = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the pipe at once.
    forwarding = std::thread([this] { forward(); });
}

StallingProxy::~StallingProxy()
{
    // The flag comes before the byte: the other way round, the thread could drain the byte, find
    // the flag still false and wait again, and join would never return.
    stopping = true;
    wake();
    forwarding.join();
    ::close(listener);
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
}

void StallingProxy::stall()
{
    stalled = true;
    wake();
}

void StallingProxy::resume()
{
    // What arrived during the stall waited in the socket buffers and is forwarded now, not lost.
    stalled = false;
    wake();
}

void StallingProxy::wake()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
}

void StallingProxy::forward()
{
    std::vector<std::array<int, 2>> pairs;  // client, server
    while (!stopping) {
        // Rebuilt each round: the pipe at 0, the listener at 1, then two entries for each pair.
        // While stalled the pairs are left out, so neither their bytes nor their closing is
        // noticed.
        std::vector<pollfd> watched{{wakeUp[0], POLLIN, 0}, {listener, POLLIN, 0}};
        if (!stalled)
            for (const auto& pair : pairs)
                for (const int socket : pair)
                    watched.push_back({socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            char bytes[16];
            [[maybe_unused]] const ssize_t drained = ::read(wakeUp[0], bytes, sizeof bytes);
            continue;  // the set to watch may have changed
        }
        if (watched[1].revents) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(serverPort);
            // A new pair goes at the end, so the entries already watched still match their pairs
            // below.
            if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                pairs.push_back({client, server});
            else
                ::close(client), ::close(server);
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            // Entry 5 gives pair (5 - 2) / 2 = 1 and side 1, its server; what it sends goes to
            // side 0, the client.
            auto& pair = pairs[(i - 2) / 2];
            const std::size_t side = (i - 2) % 2;
            if (pair[0] < 0)
                continue;  // its other side ended it
            char chunk[ChunkBytes];
            const ssize_t got = ::recv(pair[side], chunk, sizeof chunk, 0);
            // Zero is the peer's end of stream and a negative count an error; both are caught
            // before the count is cast to an unsigned size. Either side ending closes both.
            if (got <= 0 || !writeAll(pair[1 - side], chunk, static_cast<std::size_t>(got))) {
                ::close(pair[0]), ::close(pair[1]);
                // Only marked here: erasing now would shift the later pairs away from their
                // entries in watched.
                pair = {-1, -1};
            }
        }
        std::erase_if(pairs, [](const std::array<int, 2>& pair) { return pair[0] < 0; });
    }
    for (const auto& pair : pairs)
        ::close(pair[0]), ::close(pair[1]);
}
