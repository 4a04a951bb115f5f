/*
 * Maps serial numbers to tty nodes; devices without a serial are skipped, and the first node
 * reported for a serial stays.
 */
#include "platform/nodes/DeviceNodes.h"

#include "platform/udev/UsbTtys.h"

#include <libudev.h>

std::map<std::string, std::string> ttyNodesBySerial()
{
    std::map<std::string, std::string> nodes;
    forEachUsbTty([&](const char* node, udev_device* usb) {
        if (const char* serial = udev_device_get_property_value(usb, "ID_SERIAL_SHORT"))
            nodes.emplace(serial, node);
    });
    return nodes;
}
