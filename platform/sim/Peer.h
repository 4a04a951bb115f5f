// The device on the far side of a serial line: the simulated adapter's peer,
// or what answers on the far end of a pseudo-terminal.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// The device on the far side of the line.
class Peer {
public:
    virtual ~Peer() = default;
    // The adapter put these bytes (one write) on the line; append the device's answer to `reply`.
    virtual void received(std::string_view bytes, std::string& reply) = 0;
    // A read is about to wait for more input than has arrived or is on its way; a device
    // that keeps talking appends more here.
    virtual void idle(std::string& reply) { (void)reply; }
};

}  // namespace sim
