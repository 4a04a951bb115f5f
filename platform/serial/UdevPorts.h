// The serial ports of the attached FTDI USB adapters, as udev reports them.
#pragma once

#include "platform/serial/PortSource.h"

#include <vector>

namespace serialdriver {

// Sorted by device node; empty when udev cannot be asked.
std::vector<Port> udevFtdiPorts();

}  // namespace serialdriver
