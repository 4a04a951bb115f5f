#include "platform/serial/UdevPorts.h"

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace serialdriver {
namespace {

constexpr std::string_view ftdiVendorId = "0403";

template <typename T, T* (*unref)(T*)>
struct Unref {
    void operator()(T* object) const { unref(object); }
};
using Udev = std::unique_ptr<udev, Unref<udev, udev_unref>>;
using Enumerate = std::unique_ptr<udev_enumerate, Unref<udev_enumerate, udev_enumerate_unref>>;
using Device = std::unique_ptr<udev_device, Unref<udev_device, udev_device_unref>>;

std::string orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

std::vector<Port> udevFtdiPorts()
{
    std::vector<Port> ports;
    Udev context(udev_new());
    if (!context)
        return ports;
    Enumerate ttys(udev_enumerate_new(context.get()));
    if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 || udev_enumerate_scan_devices(ttys.get()) < 0)
        return ports;

    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get())) {
        Device tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        // Owned by `tty`: not released separately.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
        const char* node = udev_device_get_devnode(tty.get());
        if (!usb || !node || orEmpty(udev_device_get_sysattr_value(usb, "idVendor")) != ftdiVendorId)
            continue;
        ports.push_back({node, orEmpty(udev_device_get_sysattr_value(usb, "product")),
                         orEmpty(udev_device_get_property_value(usb, "ID_SERIAL_SHORT"))});
    }
    // Version order keeps /dev/ttyUSB2 ahead of /dev/ttyUSB10.
    std::ranges::sort(ports, [](const Port& a, const Port& b) { return strverscmp(a.node.c_str(), b.node.c_str()) < 0; });
    return ports;
}

}  // namespace serialdriver
