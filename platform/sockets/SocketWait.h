// A wait on a network socket of a client library (libpq's), the way each system waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class SocketEvent { Readable, Writable, Either };

struct SocketWaited {
    bool ready = false;  // false: the time ran out first, or a signal cut the wait short
    std::optional<std::string> problem;  // the system's reason where the wait failed
};

// Waits at most `longest` for `socket` (a descriptor, or a Winsock SOCKET) to be `event`.
SocketWaited waitForSocket(std::intptr_t socket, SocketEvent event, std::chrono::milliseconds longest);
