#include "platform/serial/NamedPorts.h"

#include <cstdlib>

namespace serialdriver {

std::vector<Port> portsNamedInEnvironment()
{
    // Read at every listing, so that a front end may name ports in its own
    // environment before it starts its threads, and a test with setenv. Listings
    // on several threads only read the environment, which is safe; a program
    // that calls setenv while another thread lists races with every getenv.
    const char* const list = std::getenv(namedPortsVariable);
    std::vector<Port> ports;
    for (namedports::NamedPort& named : namedports::portsNamedIn(list ? list : ""))
        ports.push_back({std::move(named.path), std::move(named.description), std::move(named.serialNumber)});
    return ports;
}

}  // namespace serialdriver
