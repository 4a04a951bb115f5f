/*
 * Converts between a location id and its port path, one hex digit a level, with the bus as the
 * highest non-zero digit.
 */
#include "link/Location.h"

#include <charconv>
#include <vector>

namespace {

constexpr unsigned kBitsPerLevel = 4;
constexpr uint32_t kLevelMask = 0xF;

// A number of 1 to MostLocationNumber in decimal, all of `text`.
std::optional<uint32_t> levelNumber(std::string_view text)
{
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Parsing stops at the first non-digit, so the end check refuses "2x"; empty text is an error
    // already.
    if (error != std::errc{} || end != text.data() + text.size() || number == 0 || number > MostLocationNumber)
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::string> locationPath(uint32_t locationId)
{
    std::vector<uint32_t> levels;  // bus first
    // The lowest digit comes off first, so each goes in front: 4, 2, 1 from 0x124 become 1, 2, 4.
    for (uint32_t rest = locationId; rest != 0; rest >>= kBitsPerLevel)
        levels.insert(levels.begin(), rest & kLevelMask);
    if (levels.size() < 2)
        return std::nullopt;
    std::string path = std::to_string(levels[0]);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        // The bus needs no such check: the loop above ends before a leading 0.
        if (levels[i] == 0)
            return std::nullopt;
        path += (i == 1 ? '-' : '.') + std::to_string(levels[i]);
    }
    return path;
}

std::optional<uint32_t> locationId(std::string_view path)
{
    const std::size_t dash = path.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto id = levelNumber(path.substr(0, dash));
    int ports = 0;
    for (std::string_view rest = path.substr(dash + 1); id;) {
        const std::size_t dot = rest.find('.');
        const auto port = levelNumber(rest.substr(0, dot));
        if (!port || ++ports > MostPortTiers)
            return std::nullopt;
        // "1-2.4" grows 0x1, 0x12, 0x124; the tier limit keeps the bus from being shifted out.
        id = *id << kBitsPerLevel | *port;
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    return id;
}
