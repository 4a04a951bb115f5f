// Where the serial driver finds its ports: the serial ports of the FTDI
// adapters udev knows (tests name pseudo-terminals in their place), followed by
// the ports named in the environment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace serialdriver {

struct Port {
    std::string node;            // device node, e.g. "/dev/ttyUSB0"
    std::string description;     // the adapter's USB product string, "" when it has none
    std::string serialNumber{};  // the adapter's USB serial number, "" when it has none
    std::optional<uint32_t> location{};  // its USB port (see link/Location.h), where it has an id

    bool operator==(const Port&) const = default;
};

// Every adapter in listing order; the ports named in the environment follow them.
using PortSource = std::function<std::vector<Port>()>;

// Lists the adapters through `source` from now on; an empty function restores the udev listing.
void setPortSource(PortSource source);

}  // namespace serialdriver
