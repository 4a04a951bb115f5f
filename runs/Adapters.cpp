/*
 * Reads the driver's listing into Adapter records, settles how a run should find each adapter
 * again, and words the records as a table. listedAdapters completes the list before it sets
 * openedBy, because that choice compares an adapter with the others; listAdapters then adds tty
 * nodes by serial number. target and port turn a filled record into what a run opens and what an
 * operator reads.
 */
#include "runs/Adapters.h"

#include "link/Link.h"
#include "link/Location.h"
#include "link/DriverTable.h"
#include "platform/nodes/DeviceNodes.h"
#include "runs/Columns.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// One device's text by listing index (its description or its serial number); "" when the driver has none.
std::string listedText(uint32_t index, uint32_t openBy)
{
    char text[FT_DESCRIPTION_SIZE] = {};
    // With FT_LIST_BY_INDEX the driver takes the index itself in the pointer argument, not the
    // address of one, hence the cast.
    if (usbDriver().FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)), text,
                                   FT_LIST_BY_INDEX | openBy) != FtOk)
        return {};
    text[FT_DESCRIPTION_SIZE - 1] = '\0';
    return text;
}

// A failed call gives nullopt, so an adapter without a location stays distinct from one at
// location 0.
std::optional<uint32_t> listedLocation(uint32_t index)
{
    uint32_t location = 0;
    if (usbDriver().FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)), &location,
                                   FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) != FtOk)
        return std::nullopt;
    return location;
}

// Its port where no other adapter is listed on it, else its serial number where no other
// has it, else its index. An adapter of several serial ports lists each on one USB port.
Adapter::OpenedBy openedByWhatIsItsOwn(const Adapter& adapter, std::span<const Adapter> listed)
{
    const auto shared = [&](auto key) {
        // The adapter is itself in `listed`, so its own key counts once. With serial numbers A, A
        // and B, A counts 2 and is shared, B counts 1 and is not.
        return std::ranges::count(listed, std::invoke(key, adapter), key) > 1;
    };
    if (adapter.location && !shared(&Adapter::location))
        return Adapter::OpenedBy::Port;
    if (!adapter.serial.empty() && !shared(&Adapter::serial))
        return Adapter::OpenedBy::SerialNumber;
    return Adapter::OpenedBy::Index;
}

}  // namespace

AdapterTarget Adapter::target() const
{
    AdapterTarget target = AdapterTarget::atIndex(index);
    switch (openedBy) {
    case OpenedBy::Index: break;
    case OpenedBy::SerialNumber: target = AdapterTarget::withSerialNumber(serial); break;
    // openedByWhatIsItsOwn chooses Port only where there is a location; the serial number covers a
    // record filled in some other way.
    case OpenedBy::Port: target = location ? AdapterTarget::atLocation(*location) : AdapterTarget::withSerialNumber(serial); break;
    }
    // Set after the switch, since a case may replace the whole target.
    target.listedDescription = description;
    return target;
}

std::optional<std::string> Adapter::port() const
{
    if (!location)
        return std::nullopt;
    if (std::optional<std::string> path = locationPath(*location))
        return path;
    // "loc 0x", at most eight digits and the terminator take 15 characters.
    char id[16];
    std::snprintf(id, sizeof id, "loc 0x%x", *location);
    return id;
}

std::vector<Adapter> listedAdapters()
{
    uint32_t count = 0;
    // A count above the limit is treated like a failed call: no adapters.
    if (usbDriver().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FtOk || count > MostDevicesListed)
        return {};
    std::vector<Adapter> adapters;
    // The braces follow Adapter's member order; the nullopt is the node, left for listAdapters to
    // fill.
    for (uint32_t index = 0; index < count; ++index)
        adapters.push_back({static_cast<int>(index), listedText(index, FT_OPEN_BY_DESCRIPTION),
                            listedText(index, FT_OPEN_BY_SERIAL_NUMBER), std::nullopt, listedLocation(index)});
    for (Adapter& adapter : adapters)
        adapter.openedBy = openedByWhatIsItsOwn(adapter, adapters);
    return adapters;
}

std::vector<Adapter> listAdapters()
{
    std::vector<Adapter> adapters = listedAdapters();
    const std::map<std::string, std::string> nodes = ttyNodesBySerial();
    // Adapters that share a serial number get the same node; one without a serial number gets
    // none, whatever the map holds.
    for (Adapter& adapter : adapters)
        if (const auto node = nodes.find(adapter.serial); node != nodes.end() && !adapter.serial.empty())
            adapter.node = node->second;
    return adapters;
}

std::string listingText(std::span<const Adapter> attached)
{
    std::vector<std::vector<std::string>> rows;
    for (const Adapter& adapter : attached) {
        rows.push_back({std::to_string(adapter.index), adapter.description, adapter.serial, adapter.port().value_or("-"),
                        adapter.node.value_or("-")});
    }
    return alignedColumns(rows);
}

std::string attachedText(std::span<const Adapter> attached)
{
    return attached.empty() ? "no adapter is attached\n" : "attached:\n" + listingText(attached);
}
