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

    // How its run finds it when it opens it: at its listing index, or wherever the listing
    // has its serial number or its USB port then. A listing gives each adapter its port,
    // else its serial number, where no other adapter listed shares it.
    enum class OpenedBy { Index, SerialNumber, Port };
    OpenedBy openedBy = OpenedBy::Index;

    // Carries the listed description: a run opens the adapter without listing again where it can.
    AdapterTarget target() const;

    // Its USB port as shown and matched: the path ("1-2.4"), else the location id where it
    // maps to no path ("loc 0x2103", as the vendor's driver lists ports on Windows);
    // nothing where the driver lists no location.
    std::optional<std::string> port() const;
};

// Every attached adapter, in listing order, as the driver lists it: index, description,
// serial number, location, how its run opens it; empty when the driver lists none.
std::vector<Adapter> listedAdapters();
// The same with each adapter's tty device node.
std::vector<Adapter> listAdapters();

// One line per adapter: index, description, serial number, port path, node ("-" where unknown).
std::string listingText(std::span<const Adapter> attached);

// "no adapter is attached", or "attached:" and the listing; each line ends with a line end.
std::string attachedText(std::span<const Adapter> attached);
