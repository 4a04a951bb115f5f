// A simulated module on its adapter that comes and goes on the plug clock: the
// devices of the tests of plugging, of the station and of its window.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <cstdint>
#include <string>

// The module with serial number `serial` on the USB port `port` ("1-2.4"), listed
// from `plugAtMs` on the plug clock until `unplugAtMs`.
inline sim::Device pluggedModule(std::string serial, std::string port, int64_t plugAtMs = 0,
                                 int64_t unplugAtMs = sim::Device::kNever)
{
    sim::Device device;
    device.serialNumber = std::move(serial);
    device.port = std::move(port);
    device.plugAtMs = plugAtMs;
    device.unplugAtMs = unplugAtMs;
    return device;
}
