// A serial driver's answers to FT_ListDevices over its listing, and the port
// FT_OpenEx asks for.
#pragma once

#include "link/UsbDriver.h"
#include "platform/portdriver/Listing.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portdriver {

// A port as a driver lists it: its adapter's texts, and its location id where it has one.
template <typename Port>
concept ListedPort = requires(const Port& port) {
    { port.description } -> std::convertible_to<std::string>;
    { port.serialNumber } -> std::convertible_to<std::string>;
    { port.location } -> std::convertible_to<std::optional<uint32_t>>;
};

inline constexpr std::size_t maxListedLength = FT_DESCRIPTION_SIZE - 1;
inline constexpr uint32_t listedTextFlags = FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_SERIAL_NUMBER;

template <typename Port>
using ListedText = std::string Port::*;

// The text of a port that a listing with these flags asks for.
template <ListedPort Port>
std::optional<ListedText<Port>> listedText(uint32_t flags)
{
    switch (flags & listedTextFlags) {
    case FT_OPEN_BY_DESCRIPTION: return &Port::description;
    case FT_OPEN_BY_SERIAL_NUMBER: return &Port::serialNumber;
    default: return std::nullopt;
    }
}

// Copies `text` into a slot of FT_DESCRIPTION_SIZE bytes, cut to fit and terminated.
inline void fillSlot(char* slot, const std::string& text)
{
    const std::size_t length = std::min(text.size(), maxListedLength);
    std::memcpy(slot, text.data(), length);
    slot[length] = '\0';
}

template <ListedPort Port>
FT_STATUS listCount(Listing<Port>& listing, uint32_t* count)
{
    if (!count)
        return FtInvalidArgument;
    *count = static_cast<uint32_t>(listing.portsAfresh().size());
    return FtOk;
}

template <ListedPort Port>
FT_STATUS listAll(Listing<Port>& listing, char* const* slots, uint32_t* count, ListedText<Port> text)
{
    if (!slots || !count)
        return FtInvalidArgument;
    const std::vector<Port> ports = listing.portsOfYoungWalk();
    // The slot list ends with a null pointer; ports beyond it are counted, not written.
    for (std::size_t i = 0; i < ports.size() && slots[i]; ++i)
        fillSlot(slots[i], ports[i].*text);
    *count = static_cast<uint32_t>(ports.size());
    return FtOk;
}

// A port without a location id (one named in the environment, or on a USB port
// that has none: see link/Location.h) is refused.
template <ListedPort Port>
FT_STATUS listLocation(Listing<Port>& listing, std::uintptr_t index, uint32_t* location)
{
    if (!location)
        return FtInvalidArgument;
    const std::vector<Port> ports = listing.portsOfYoungWalk();
    if (index >= ports.size())
        return FtDeviceNotFound;
    if (!ports[index].location)
        return FtNotSupported;
    *location = *ports[index].location;
    return FtOk;
}

template <ListedPort Port>
FT_STATUS listOne(Listing<Port>& listing, std::uintptr_t index, char* slot, ListedText<Port> text)
{
    if (!slot)
        return FtInvalidArgument;
    const std::vector<Port> ports = listing.portsOfYoungWalk();
    if (index >= ports.size())
        return FtDeviceNotFound;
    fillSlot(slot, ports[index].*text);
    return FtOk;
}

// FT_ListDevices: a count walks afresh; the texts and locations take a young walk.
template <ListedPort Port>
FT_STATUS listDevices(Listing<Port>& listing, void* pArg1, void* pArg2, uint32_t flags)
{
    if (flags == FT_LIST_NUMBER_ONLY)
        return listCount(listing, static_cast<uint32_t*>(pArg1));
    if (flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION))
        return listLocation(listing, reinterpret_cast<std::uintptr_t>(pArg1), static_cast<uint32_t*>(pArg2));
    const std::optional<ListedText<Port>> text = listedText<Port>(flags);
    if (!text)
        return FtNotSupported;
    switch (flags & ~listedTextFlags) {
    case FT_LIST_ALL: return listAll(listing, static_cast<char* const*>(pArg1), static_cast<uint32_t*>(pArg2), *text);
    case FT_LIST_BY_INDEX:
        return listOne(listing, reinterpret_cast<std::uintptr_t>(pArg1), static_cast<char*>(pArg2), *text);
    default: return FtNotSupported;
    }
}

// Whether a port is the one FT_OpenEx asks for with `pArg1` (not null) by `flags`:
// by location id or by serial number. Empty for any other flags.
template <ListedPort Port>
std::function<bool(const Port&)> askedForByOpenEx(void* pArg1, uint32_t flags)
{
    if (flags == FT_OPEN_BY_LOCATION) {
        // Compared at full width: a pointer beyond 32 bits is no location, not a truncated one.
        const auto location = reinterpret_cast<std::uintptr_t>(pArg1);
        return [=](const Port& port) { return port.location && *port.location == location; };
    }
    if (flags == FT_OPEN_BY_SERIAL_NUMBER) {
        const std::string_view serialNumber = static_cast<const char*>(pArg1);
        return [=](const Port& port) { return !port.serialNumber.empty() && port.serialNumber == serialNumber; };
    }
    return {};
}

}  // namespace portdriver
