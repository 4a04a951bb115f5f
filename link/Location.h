// A USB device's physical port as the drivers' location id and as the path the
// system shows ("1-2.4": bus 1, hub port 2, port 4). The id holds the bus first,
// then one hex digit per port level: 0x124.
//
// Edges, the same both ways:
// - A bus or a port number must be 1 to 15 (one hex digit, never 0, which would make
//   the id ambiguous). A device on bus 16 or higher, or behind a port numbered 16 or
//   higher, has no location id: the path gives nothing, and a driver refuses the
//   location listing for it (see UsbDriver.h).
// - USB allows at most 7 tiers of ports below the root, so a path has 1 to 7 ports and
//   the id at most 8 digits: all 32 bits. A deeper path, or none, has no id.
// - An id with a 0 digit between non-zero ones, or with no port below the bus, is no
//   location: it gives no path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int MostPortTiers = 7;
inline constexpr unsigned MostLocationNumber = 15;

// "1-2.4" for 0x124; nothing for an id that is no location.
std::optional<std::string> locationPath(uint32_t locationId);

// 0x124 for "1-2.4"; nothing for text that is no path or has no id (see above).
std::optional<uint32_t> locationId(std::string_view path);
