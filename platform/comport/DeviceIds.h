// What the Windows serial driver reads from the system's description of a COM
// port, parsed apart from the system calls so that it is tested everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comport {

// An FTDI adapter's port as the vendor's bus driver names its device instance.
struct FtdiInstance {
    uint16_t vendorId;
    uint16_t productId;
    std::string serialNumber;  // "" for an adapter without one (the system made the id up)

    bool operator==(const FtdiInstance&) const = default;
};

// The adapter of an instance id like "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000":
// vendor 0x0403, product 0x6001, serial number "A5XK3RJT". The bus driver appends
// the interface's letter (A for the first, up to D) to the serial number; a serial
// number without one is taken whole. Nothing for any other id.
std::optional<FtdiInstance> ftdiInstance(std::string_view instanceId);

// The location id of a USB device from its location paths, e.g.
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)": the root hub counts as bus 1
// (USBROOT(n) as bus n + 1), then the ports below it, 0x124. The first path that
// leads through a root hub counts; nothing where none does or it has no id (see
// link/Location.h).
std::optional<uint32_t> locationFromPaths(const std::vector<std::string>& paths);

// The location id of a USB device from its location information, e.g.
// "Port_#0004.Hub_#0002": the hub's number, then the port, 0x24. Nothing for other
// text and where a number does not fit a digit.
std::optional<uint32_t> locationFromInformation(std::string_view information);

}  // namespace comport
