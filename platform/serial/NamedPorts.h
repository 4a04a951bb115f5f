// The ports named in the environment (see platform/namedports/NamedPorts.h), as
// the serial driver lists them after the FTDI adapters.
#pragma once

#include "platform/namedports/NamedPorts.h"
#include "platform/serial/PortSource.h"

#include <vector>

namespace serialdriver {

inline constexpr const char* namedPortsVariable = namedports::variable;

// The ports the variable names now, one per entry in its order; none when it is unset or empty.
std::vector<Port> portsNamedInEnvironment();

}  // namespace serialdriver
