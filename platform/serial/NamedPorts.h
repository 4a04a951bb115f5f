// Serial ports that are no FTDI adapters (another USB serial chip, a board's
// own UART, a pseudo-terminal), named in the environment:
//   T728K_PORTS="/dev/ttyACM0=Zelkoran PortLink=PL0001,/dev/pts/7"
// Comma-separated entries, each a path, then optionally "=" and a description,
// then optionally "=" and a serial number.
#pragma once

#include "platform/serial/PortSource.h"

#include <string_view>
#include <vector>

namespace serialdriver {

inline constexpr const char* namedPortsVariable = "T728K_PORTS";

// One port per entry of `list`, in its order. Every entry is listed as written,
// even one with an empty or unusable path: opening it fails, and the device
// numbers of the entries after it stay what the user counted.
std::vector<Port> portsNamedIn(std::string_view list);

// The ports the variable names now; none when it is unset or empty.
std::vector<Port> portsNamedInEnvironment();

}  // namespace serialdriver
