#include "station/PortListing.h"

#include "link/Link.h"
#include "link/Location.h"
#include "link/DriverTable.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// A listing is taken again at most this often while adapters come and go.
constexpr int ListingAttempts = 3;

std::optional<uint32_t> listedCount()
{
    uint32_t count = 0;
    if (usbDriver().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FtOk)
        return std::nullopt;
    return count;
}

// The listing goes by index, and an adapter plugged or unplugged during it shifts the
// indexes: an adapter that stayed could be missed (its index past the new end) or get
// a neighbour's texts, and the station would take it for a new module and flash it
// again. A listing whose count changed meanwhile is taken again.
std::vector<Adapter> steadyListing()
{
    std::vector<Adapter> adapters = listedAdapters();
    for (int attempt = 1; attempt < ListingAttempts && listedCount() != adapters.size(); ++attempt)
        adapters = listedAdapters();
    return adapters;
}

}  // namespace

std::vector<ListedPort> listPorts()
{
    std::vector<ListedPort> ports;
    for (Adapter& adapter : steadyListing()) {
        if (!isAcceptedDescription(adapter.description))
            continue;
        adapter.openedBy = Adapter::OpenedBy::Port;
        std::string path = adapter.port().value_or(adapter.serial);
        ports.push_back({std::move(path), std::move(adapter)});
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
