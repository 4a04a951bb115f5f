#include "platform/namedports/NamedPorts.h"

namespace namedports {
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

}  // namespace

std::vector<NamedPort> portsNamedIn(std::string_view list)
{
    std::vector<NamedPort> ports;
    if (list.empty())
        return ports;
    for (bool more = true; more;) {
        more = list.find(entrySeparator) != std::string_view::npos;
        std::string_view entry = takeUntil(list, entrySeparator);
        NamedPort& port = ports.emplace_back();
        port.path = takeUntil(entry, fieldSeparator);
        port.description = takeUntil(entry, fieldSeparator);
        port.serialNumber = entry;  // the rest, "=" included: serial numbers are the vendor's to choose
    }
    return ports;
}

}  // namespace namedports
