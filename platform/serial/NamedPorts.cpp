#include "platform/serial/NamedPorts.h"

#include <cstdlib>
#include <string_view>

namespace serialdriver {
namespace {

constexpr char entrySeparator = ',';
constexpr char fieldSeparator = '=';

// The text before the first `separator`, taken off the front of `text`; all of it when there is none.
std::string_view takeUntil(std::string_view& text, char separator)
{
    const std::size_t end = text.find(separator);
    const std::string_view taken = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return taken;
}

std::vector<Port> portsNamedIn(std::string_view list)
{
    std::vector<Port> ports;
    if (list.empty())
        return ports;
    for (bool more = true; more;) {
        more = list.find(entrySeparator) != std::string_view::npos;
        std::string_view entry = takeUntil(list, entrySeparator);
        Port& port = ports.emplace_back();
        port.node = takeUntil(entry, fieldSeparator);
        port.description = takeUntil(entry, fieldSeparator);
        port.serialNumber = entry;  // the rest, "=" included: serial numbers are the vendor's to choose
    }
    return ports;
}

}  // namespace

std::vector<Port> portsNamedInEnvironment()
{
    // Read at every listing, so that a front end may name ports in its own
    // environment before it starts its threads, and a test with setenv. Listings
    // on several threads only read the environment, which is safe; a program
    // that calls setenv while another thread lists races with every getenv.
    const char* const list = std::getenv(namedPortsVariable);
    return portsNamedIn(list ? list : "");
}

}  // namespace serialdriver
