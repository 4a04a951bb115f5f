// The station's view of the driver's listing: the adapters of the accepted
// descriptions, each with the port it sits on.
#pragma once

#include "runs/Adapters.h"

#include <string>
#include <string_view>
#include <vector>

struct ListedPort {
    // Its USB path ("1-2.4") where the driver lists its location; its serial number otherwise.
    std::string path;
    Adapter adapter;  // opened by its port, or by its serial number where it has no location
};

// Count first, as connecting lists, then each device by index; taken again while the
// count changes under it.
std::vector<ListedPort> listPorts();

// True while the listing has `port`'s adapter on it still.
bool isListed(const ListedPort& port);

// USB paths in port order, number by number ("1-2.4" before "1-10"); serial numbers after them.
bool portPathBefore(std::string_view a, std::string_view b);
