/*
 * Orders and edits port listings by plain text and value work, with no system calls. Names are
 * compared by a key split from the text, so the sort needs no stored number.
 */
#include "platform/comport/ComPort.h"

#include "platform/namedports/NamedPorts.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

namespace comport {
namespace {

constexpr std::string_view deviceNamespace = R"(\\.\)";
constexpr std::string_view digits = "0123456789";

// "COM" and 12 for "COM12"; the whole name and 0 where it ends in no number.
std::tuple<std::string_view, unsigned long, std::string_view> numberedName(std::string_view name)
{
    const std::size_t lastNonDigit = name.find_last_not_of(digits);
    const std::size_t numberAt = lastNonDigit == std::string_view::npos ? 0 : lastNonDigit + 1;
    unsigned long number = 0;
    // With no trailing digits, or a number too large for unsigned long, from_chars leaves number
    // at 0.
    std::from_chars(name.data() + numberAt, name.data() + name.size(), number);
    // The full name comes last to settle ties: COM03 and COM3 both give "COM" and 3.
    return {name.substr(0, numberAt), number, name};
}

}  // namespace

std::string devicePath(std::string_view name)
{
    if (name.starts_with(R"(\\)"))
        return std::string(name);
    return std::string(deviceNamespace).append(name);
}

std::vector<ComPort> comPortsNamedIn(std::string_view list)
{
    std::vector<ComPort> ports;
    for (namedports::NamedPort& named : namedports::portsNamedIn(list))
        ports.push_back({std::move(named.path), std::move(named.description), std::move(named.serialNumber)});
    return ports;
}

void sortByPortNumber(std::vector<ComPort>& ports)
{
    std::ranges::sort(ports, [](const ComPort& a, const ComPort& b) { return numberedName(a.name) < numberedName(b.name); });
}

void dropSharedLocations(std::vector<ComPort>& ports)
{
    // Counting must finish before the first reset: clearing while counting would leave the first
    // port of a shared id still holding it.
    std::map<uint32_t, int> portsAt;
    for (const ComPort& port : ports)
        if (port.location)
            ++portsAt[*port.location];
    for (ComPort& port : ports)
        if (port.location && portsAt[*port.location] > 1)
            port.location.reset();
}

}  // namespace comport
