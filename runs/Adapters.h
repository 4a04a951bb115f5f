// The attached adapters.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

struct Adapter {
    int index = 0;                    // in the driver's listing: what the session opens
    std::string description;
    std::string serial;
    std::optional<std::string> node;  // the tty device node, where udev knows it
};

// Every attached adapter, in listing order; empty when the driver lists none.
std::vector<Adapter> listAdapters();

// One line per adapter: index, description, serial number, node ("-" where unknown).
std::string listingText(std::span<const Adapter> attached);

// "no adapter is attached", or "attached:" and the listing; each line ends with a line end.
std::string attachedText(std::span<const Adapter> attached);
