// Where an adapter shows up in /dev: the driver functions name no node, udev does.
// Windows has none: a COM port is opened by its name.
#pragma once

#include <map>
#include <string>

// The node of every tty on a USB device, by that device's serial number.
std::map<std::string, std::string> ttyNodesBySerial();
