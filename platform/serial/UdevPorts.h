// The serial ports of the attached FTDI USB adapters, as udev reports them.
#pragma once

#include "platform/serial/PortSource.h"

#include <optional>
#include <string>
#include <vector>

namespace serialdriver {

// Sorted by device node; empty when udev cannot be asked.
std::vector<Port> udevFtdiPorts();

// The FTDI adapter's port on the device node `node` now, as udevFtdiPorts() lists it; none
// when no FTDI adapter is there. Asks udev about that one node alone.
std::optional<Port> udevFtdiPortOn(const std::string& node);

}  // namespace serialdriver
