// Serial ports that are no FTDI adapters the system describes (another USB serial
// chip, a board's own UART, a pseudo-terminal, a COM port under wine), named in the
// environment:
//   T728K_PORTS="/dev/ttyACM0=Zelkoran PortLink=PL0001,/dev/pts/7"
//   T728K_PORTS="COM5=Zelkoran PortLink=PL0001,COM7"
// Comma-separated entries, each a path, then optionally "=" and a description,
// then optionally "=" and a serial number. Each driver reads the variable its
// system's way and parses it here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace namedports {

inline constexpr const char* variable = "T728K_PORTS";

struct NamedPort {
    std::string path;
    std::string description;   // "" when the entry names none
    std::string serialNumber;  // "" when the entry names none

    bool operator==(const NamedPort&) const = default;
};

// The ports `list` names, one per entry in its order; none when it is empty. Every
// entry is listed as written, even one with an empty or unusable path: opening it
// fails, and the device numbers of the entries after it stay what the user counted.
std::vector<NamedPort> portsNamedIn(std::string_view list);

}  // namespace namedports
