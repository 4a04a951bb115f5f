// A COM port the Windows serial driver lists: an FTDI adapter's port that the
// system describes, or a port named in the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comport {

struct ComPort {
    std::string name;            // "COM5", or a path as named in the environment
    std::string description;     // the adapter's USB product string, "" when it has none
    std::string serialNumber{};  // the adapter's USB serial number, "" when it has none
    std::optional<uint32_t> location{};  // its USB port (see link/Location.h), where it has an id

    bool operator==(const ComPort&) const = default;
};

// What CreateFileW opens for a port's name: "\\.\COM12" for "COM12" (ports above
// COM9 open only so); a name already in the device namespace stays as it is.
std::string devicePath(std::string_view name);

// The ports named in `list` (see platform/namedports/NamedPorts.h), in its order; none has a location id.
std::vector<ComPort> comPortsNamedIn(std::string_view list);

// In port number order (COM3 before COM12), so that the listing keeps its order across walks.
void sortByPortNumber(std::vector<ComPort>& ports);

// Takes the location id from every port that shares it with another: an id must
// name one port, and two host controllers may number their ports alike.
void dropSharedLocations(std::vector<ComPort>& ports);

}  // namespace comport
