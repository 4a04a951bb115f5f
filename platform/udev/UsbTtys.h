// The serial ports (ttys) that udev knows on USB devices: what the serial driver
// lists and where the command line finds an adapter's device node.
#pragma once

#include <functional>

struct udev_device;

// Calls `visit` with each such tty's device node and its USB device (valid during
// the call only); calls nothing when udev cannot be asked.
void forEachUsbTty(const std::function<void(const char* node, udev_device* usb)>& visit);
