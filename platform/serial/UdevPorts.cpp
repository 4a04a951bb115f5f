/*
 * Walks udev's USB ttys and keeps those of FTDI adapters as Port entries. The full listing and the
 * single-node lookup share ftdiPort(), so an unchanged adapter compares equal either way, which
 * the driver's check before an open by location or serial number relies on.
 */
#include "platform/serial/UdevPorts.h"

#include "platform/udev/UsbTtys.h"

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace serialdriver {
namespace {

constexpr std::string_view ftdiVendorId = "0403";

// udev answers null for an attribute the device lacks, and a std::string cannot be built from
// null.
std::string orEmpty(const char* text) { return text ? text : ""; }

std::optional<Port> ftdiPort(const char* node, udev_device* usb)
{
    if (orEmpty(udev_device_get_sysattr_value(usb, "idVendor")) != ftdiVendorId)
        return std::nullopt;
    return Port{node, orEmpty(udev_device_get_sysattr_value(usb, "product")),
                orEmpty(udev_device_get_property_value(usb, "ID_SERIAL_SHORT")),
                usbDeviceLocation(udev_device_get_sysname(usb))};
}

}  // namespace

std::optional<Port> udevFtdiPortOn(const std::string& node)
{
    std::optional<Port> port;
    withUsbTtyOn(node, [&](const char* ttyNode, udev_device* usb) { port = ftdiPort(ttyNode, usb); });
    return port;
}

std::vector<Port> udevFtdiPorts()
{
    std::vector<Port> ports;
    forEachUsbTty([&](const char* node, udev_device* usb) {
        if (std::optional<Port> port = ftdiPort(node, usb))
            ports.push_back(std::move(*port));
    });
    // Version order keeps /dev/ttyUSB2 ahead of /dev/ttyUSB10.
    std::ranges::sort(ports, [](const Port& a, const Port& b) { return strverscmp(a.node.c_str(), b.node.c_str()) < 0; });
    return ports;
}

}  // namespace serialdriver
