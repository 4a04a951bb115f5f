#include "station/PortListing.h"

#include "link/Link.h"
#include "link/UsbDriver.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

void* indexArgument(uint32_t index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}

std::optional<std::string> listedText(uint32_t index, uint32_t openBy)
{
    char text[FT_DESCRIPTION_SIZE] = {};
    if (FT_ListDevices(indexArgument(index), text, FT_LIST_BY_INDEX | openBy) != FtOk)
        return std::nullopt;
    text[FT_DESCRIPTION_SIZE - 1] = '\0';
    return text;
}

// The numbers of a USB path, bus first; nothing for a serial number.
std::optional<std::vector<unsigned>> pathNumbers(std::string_view path)
{
    std::vector<unsigned> numbers;
    const char* at = path.data();
    const char* end = path.data() + path.size();
    while (at < end) {
        unsigned number = 0;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc{})
            return std::nullopt;
        numbers.push_back(number);
        const char separator = numbers.size() == 1 ? '-' : '.';
        if (next == end)
            break;
        if (*next != separator)
            return std::nullopt;
        at = next + 1;
    }
    return numbers.size() >= 2 ? std::optional(numbers) : std::nullopt;
}

}  // namespace

std::vector<ListedPort> listPorts()
{
    uint32_t count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FtOk || count > MostDevicesListed)
        return {};
    std::vector<ListedPort> ports;
    for (uint32_t index = 0; index < count; ++index) {
        const auto description = listedText(index, FT_OPEN_BY_DESCRIPTION);
        const auto serial = listedText(index, FT_OPEN_BY_SERIAL_NUMBER);
        if (!description || !serial || !isAcceptedDescription(*description))
            continue;
        ports.push_back({*serial, std::nullopt, Adapter{static_cast<int>(index), *description, *serial, std::nullopt}});
    }
    return ports;
}

bool isListed(std::string_view path)
{
    const std::vector<ListedPort> ports = listPorts();
    return std::ranges::any_of(ports, [path](const ListedPort& port) { return port.path == path; });
}

bool portPathBefore(std::string_view a, std::string_view b)
{
    const auto numbersA = pathNumbers(a);
    const auto numbersB = pathNumbers(b);
    if (numbersA && numbersB)
        return *numbersA < *numbersB;
    if (numbersA || numbersB)
        return numbersA.has_value();
    return a < b;
}
