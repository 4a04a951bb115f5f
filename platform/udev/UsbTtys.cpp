#include "platform/udev/UsbTtys.h"

#include "link/Location.h"

#include <libudev.h>

#include <memory>

namespace {

template <typename T, T* (*unref)(T*)>
struct Unref {
    void operator()(T* object) const { unref(object); }
};
using Udev = std::unique_ptr<udev, Unref<udev, udev_unref>>;
using Enumerate = std::unique_ptr<udev_enumerate, Unref<udev_enumerate, udev_enumerate_unref>>;
using Device = std::unique_ptr<udev_device, Unref<udev_device, udev_device_unref>>;

}  // namespace

void forEachUsbTty(const std::function<void(const char* node, udev_device* usb)>& visit)
{
    Udev context(udev_new());
    if (!context)
        return;
    // Only the USB serial converters' ttys (FTDI's among them) are named ttyUSBn: matching
    // the name first spares a look at every console and pseudo-terminal, which a station
    // polling a few times a second would otherwise pay on each poll.
    Enumerate ttys(udev_enumerate_new(context.get()));
    if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
        udev_enumerate_add_match_sysname(ttys.get(), "ttyUSB*") < 0 || udev_enumerate_scan_devices(ttys.get()) < 0)
        return;

    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get())) {
        Device tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        // Owned by `tty`: not released separately.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
        const char* node = udev_device_get_devnode(tty.get());
        if (usb && node)
            visit(node, usb);
    }
}

void withUsbTtyOn(const std::string& node, const std::function<void(const char* node, udev_device* usb)>& visit)
{
    Udev context(udev_new());
    if (!context)
        return;
    // A tty's device node is named after it.
    const std::string sysname = node.substr(node.rfind('/') + 1);
    Device tty(udev_device_new_from_subsystem_sysname(context.get(), "tty", sysname.c_str()));
    if (!tty)
        return;
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
    const char* ttyNode = udev_device_get_devnode(tty.get());
    if (usb && ttyNode && ttyNode == node)
        visit(ttyNode, usb);
}

std::optional<uint32_t> usbDeviceLocation(const char* sysname)
{
    return sysname ? locationId(sysname) : std::nullopt;
}
