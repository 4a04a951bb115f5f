// The attached devices as the environment names them: T728K_SIM_DEVICES.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Comma-separated devices, each "description[:serial][:option...]" with the options
// "fault=NAME" (may repeat), "unplug-at-write=N", "port=PATH", "plug-at=SECONDS" and
// "unplug-at=SECONDS"; a device that names no fault gets `unnamedFaults`. "" is no device.
// Nothing, with the reason in `error`, when an entry has an empty description, an unknown
// option or fault, a count that is not positive, a port without a location id, a time that
// is not a number of seconds from 0 or one that unplugs before it plugs, or when two
// devices are on one port at once.
std::optional<std::vector<Device>> devicesFromText(std::string_view text, const BootLoaderFaults& unnamedFaults,
                                                   std::string& error);

}  // namespace sim
