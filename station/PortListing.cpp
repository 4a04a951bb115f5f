#include "station/PortListing.h"

#include "link/Link.h"
#include "link/Location.h"

#include <algorithm>
#include <cstdio>
#include <optional>

std::vector<ListedPort> listPorts()
{
    std::vector<ListedPort> ports;
    for (Adapter& adapter : listedAdapters()) {
        if (!isAcceptedDescription(adapter.description))
            continue;
        const std::optional<std::string> path = adapter.location ? locationPath(*adapter.location) : std::nullopt;
        adapter.openedBy = Adapter::OpenedBy::Port;
        ports.push_back({path.value_or(adapter.serial), std::move(adapter)});
    }
    return ports;
}

bool isListed(const ListedPort& port)
{
    const std::vector<ListedPort> ports = listPorts();
    return std::ranges::any_of(ports, [&port](const ListedPort& listed) {
        return listed.path == port.path && listed.adapter.serial == port.adapter.serial;
    });
}

bool portPathBefore(std::string_view a, std::string_view b)
{
    // One hex digit a level, bus first: the digits sort as the paths' numbers do.
    const auto digits = [](uint32_t location) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", location);
        return std::string(text);
    };
    const std::optional<uint32_t> locationA = locationId(a);
    const std::optional<uint32_t> locationB = locationId(b);
    if (locationA && locationB)
        return digits(*locationA) < digits(*locationB);
    if (locationA || locationB)
        return locationA.has_value();
    return a < b;
}
