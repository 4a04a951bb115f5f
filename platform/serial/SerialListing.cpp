/*
 * Feeds the serial driver's single listing from the port source set last, or from udev when there
 * is none.
 */
#include "platform/serial/SerialListing.h"

#include "platform/serial/NamedPorts.h"
#include "platform/serial/UdevPorts.h"

#include <algorithm>
#include <mutex>

namespace serialdriver {
namespace {

std::mutex sourceMutex;
PortSource portSource;  // guarded by sourceMutex

// Hands out a copy, so the source runs without holding sourceMutex.
PortSource currentSource()
{
    std::lock_guard lock(sourceMutex);
    return portSource;
}

std::vector<Port> walkAdapters()
{
    const PortSource source = currentSource();
    return source ? source() : udevFtdiPorts();
}

}  // namespace

Listing& listing()
{
    static Listing ports{walkAdapters, portsNamedInEnvironment};
    return ports;
}

// Compares the whole port, so another adapter on the same node does not pass for the listed one.
bool stillThere(const Port& listed)
{
    if (const PortSource source = currentSource()) {
        const std::vector<Port> adapters = source();
        return std::ranges::find(adapters, listed) != adapters.end();
    }
    return udevFtdiPortOn(listed.node) == listed;
}

void setPortSource(PortSource source)
{
    std::lock_guard lock(sourceMutex);
    portSource = std::move(source);
    listing().forget();
}

}  // namespace serialdriver
