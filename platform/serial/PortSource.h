// Where the serial driver finds its ports: by default the serial ports of the
// FTDI adapters udev knows; tests name pseudo-terminals in their place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace serialdriver {

struct Port {
    std::string node;         // device node, e.g. "/dev/ttyUSB0"
    std::string description;  // the adapter's USB product string, "" when it has none
};

// Every port in listing order; device n of the driver is element n.
using PortSource = std::function<std::vector<Port>()>;

// Lists through `source` from now on; an empty function restores the udev listing.
void setPortSource(PortSource source);

}  // namespace serialdriver
