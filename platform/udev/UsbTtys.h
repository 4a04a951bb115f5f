// The USB serial converters' ports (ttyUSBn) that udev knows: what the serial driver
// lists and where the command line finds an adapter's device node.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct udev_device;

// Calls `visit` with each such tty's device node and its USB device (valid during
// the call only); calls nothing when udev cannot be asked.
void forEachUsbTty(const std::function<void(const char* node, udev_device* usb)>& visit);

// Calls `visit` as forEachUsbTty does, for the tty on the device node `node` alone:
// nothing when there is none now, or it is on no USB device.
void withUsbTtyOn(const std::string& node, const std::function<void(const char* node, udev_device* usb)>& visit);

// The location id of the USB device udev names `sysname`: its port path ("1-2.4").
// None for a root hub ("usb1") and for a port without an id (see link/Location.h).
std::optional<uint32_t> usbDeviceLocation(const char* sysname);
