// The attached adapters.
#pragma once

#include "link/Link.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Adapter {
    int index = 0;                    // in the driver's listing: what the session opens
    std::string description;
    std::string serial;
    std::optional<std::string> node;  // the tty device node, where udev knows it
    std::optional<uint32_t> location; // its USB port, where the driver lists it (see link/Location.h)
    bool bySerial = false;            // chosen by its serial number: opened by it, wherever it is listed then

    AdapterTarget target() const
    {
        return bySerial ? AdapterTarget::withSerialNumber(serial) : AdapterTarget::atIndex(index);
    }
};

// Every attached adapter, in listing order; empty when the driver lists none.
std::vector<Adapter> listAdapters();

// One line per adapter: index, description, serial number, port path, node ("-" where unknown).
std::string listingText(std::span<const Adapter> attached);

// "no adapter is attached", or "attached:" and the listing; each line ends with a line end.
std::string attachedText(std::span<const Adapter> attached);
