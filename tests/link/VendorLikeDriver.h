// Control of a test driver library that lists devices as vendor driver
// libraries do: one description per attached device into the caller's slots,
// whatever the list holds, with no look for its null pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendorlike {

// No devices, no record; the count-only listing tells the truth.
void reset();
// The attached devices by description, device 0 first.
void setDevices(std::vector<std::string> descriptions);
// The devices' location ids, device 0 first, for the by-index location listing.
void setLocations(std::vector<uint32_t> locations);
// Devices that appear between the count-only listing and the next listing.
void plugInAfterCount(std::vector<std::string> descriptions);
// What the count-only listing reports instead of the number of devices.
void reportCount(uint32_t count);

// The flags of every listing call, and the device number of every open, in order.
const std::vector<uint32_t>& listings();
const std::vector<int>& opens();

}  // namespace vendorlike
