// Serial ports that are no FTDI adapters (another USB serial chip, a board's
// own UART, a pseudo-terminal), named in the environment:
//   T728K_PORTS="/dev/ttyACM0=Zelkoran PortLink=PL0001,/dev/pts/7"
// Comma-separated entries, each a path, then optionally "=" and a description,
// then optionally "=" and a serial number.
#pragma once

#include "platform/serial/PortSource.h"

#include <vector>

namespace serialdriver {

inline constexpr const char* namedPortsVariable = "T728K_PORTS";

// The ports the variable names now, one per entry in its order; none when it is
// unset or empty. Every entry is listed as written, even one with an empty or
// unusable path: opening it fails, and the device numbers of the entries after
// it stay what the user counted.
std::vector<Port> portsNamedInEnvironment();

}  // namespace serialdriver
