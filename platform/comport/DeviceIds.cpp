/*
 * Parses the strings Windows keeps for a device into an adapter's ids and a location id, without
 * calling the system. An instance id is cut field by field from the front, and one malformed field
 * rejects the whole. Both location functions build a port path text such as "1-2.4" and leave the
 * encoding to locationId, so the two sources share one format. Parsing works on views into the
 * caller's text; the results own their data.
 */
#include "platform/comport/DeviceIds.h"

#include "link/Location.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace comport {
namespace {

constexpr std::string_view ftdiEnumerator = "FTDIBUS";
constexpr std::string_view vendorField = "VID_";
constexpr std::string_view productField = "PID_";
constexpr std::size_t idDigits = 4;
constexpr std::string_view interfaceLetters = "ABCD";
// Windows makes up an instance id with these for a device that reports no serial number.
constexpr char madeUpIdMark = '&';

constexpr std::string_view rootHubNode = "USBROOT(";
constexpr std::string_view portNode = "USB(";
constexpr std::string_view interfaceNode = "USBMI(";  // a composite device's function: the device's own port
constexpr std::string_view portInformation = "Port_#";
constexpr std::string_view hubInformation = ".Hub_#";

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test guards std::equal, which reads prefix.size() characters of text. The casts
    // matter because toupper is undefined for negative char values.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); });
}

// The text before the first `separator`, taken off the front of `text`; nothing when there is none.
std::optional<std::string_view> takeField(std::string_view& text, char separator)
{
    const std::size_t end = text.find(separator);
    // With no separator, text stays untouched, so the caller still holds the unsplit remainder.
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(end + 1);
    return taken;
}

// A number in `base`, all of `text`.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text, int base)
{
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    // from_chars stops quietly at the first character that is no digit, so the end is checked too:
    // "4x" is refused rather than read as 4. A number too large for the type is refused as well.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// 0x0403 for "VID_0403".
std::optional<uint16_t> idField(std::string_view field, std::string_view name)
{
    // The exact length demands four digits after the name, which as hex always fit 16 bits;
    // "VID_403" and "VID_04031" are both refused.
    if (!startsWithNoCase(field, name) || field.size() != name.size() + idDigits)
        return std::nullopt;
    return wholeNumber<uint16_t>(field.substr(name.size()), 16);
}

// The number of a node like "USB(4)", or nothing when it is not of that kind.
std::optional<std::string_view> nodeNumber(std::string_view node, std::string_view kind)
{
    if (!node.starts_with(kind) || !node.ends_with(')'))
        return std::nullopt;
    return node.substr(kind.size(), node.size() - kind.size() - 1);
}

// "1-2.4" for "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)"; nothing for a path through no root hub.
std::optional<std::string> portPath(std::string_view locationPath)
{
    // Stays empty until a root hub is met, so the PCI nodes before it match no branch and are
    // skipped. After that, an unknown node ends the parse.
    std::optional<std::string> path;
    bool atInterface = false;
    for (std::string_view rest = locationPath; !rest.empty();) {
        const std::size_t end = rest.find('#');
        const std::string_view node = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (atInterface)
            return std::nullopt;  // nothing lies below a device's function
        if (const auto root = nodeNumber(node, rootHubNode)) {
            const auto index = wholeNumber<uint32_t>(*root, 10);
            // A second root hub in one path is refused, as is an index that is no decimal number.
            if (path || !index)
                return std::nullopt;
            path = std::to_string(*index + 1);
        } else if (const auto port = nodeNumber(node, portNode); port && path) {
            const auto number = wholeNumber<uint32_t>(*port, 10);
            if (!number)
                return std::nullopt;
            // The first port follows the bus with a hyphen, later ones follow with dots:
            // USBROOT(0) gives "1", USB(2) makes it "1-2", USB(4) makes it "1-2.4".
            path->append(path->find('-') == std::string::npos ? "-" : ".").append(std::to_string(*number));
        } else if (nodeNumber(node, interfaceNode) && path) {
            // The function adds nothing to the path, so all functions of one composite device
            // yield the same location.
            atInterface = true;
        } else if (path) {
            return std::nullopt;  // something other than a USB port below the root hub
        }
    }
    return path;
}

}  // namespace

std::optional<FtdiInstance> ftdiInstance(std::string_view instanceId)
{
    std::string_view rest = instanceId;
    const auto enumerator = takeField(rest, '\\');
    const auto hardware = takeField(rest, '\\');
    // What remains after two fields must be one non-empty last part, "0000" in the header's
    // example. The size comparison turns the prefix test into a whole-word match that ignores
    // case.
    if (!enumerator || !hardware || rest.empty() || rest.find('\\') != std::string_view::npos ||
        enumerator->size() != ftdiEnumerator.size() || !startsWithNoCase(*enumerator, ftdiEnumerator))
        return std::nullopt;
    std::string_view fields = *hardware;
    const auto vendorText = takeField(fields, '+');
    const auto productText = takeField(fields, '+');
    // A non-empty remainder is also what makes back() valid further down.
    if (!vendorText || !productText || fields.empty())
        return std::nullopt;
    const auto vendorId = idField(*vendorText, vendorField);
    const auto productId = idField(*productText, productField);
    if (!vendorId || !productId)
        return std::nullopt;
    std::string_view serialNumber = fields;
    // The mark is looked for first, so a made-up id gives "" whatever letter it ends in. Otherwise
    // one final capital A to D is cut: "A5XK3RJTA" becomes "A5XK3RJT".
    if (serialNumber.find(madeUpIdMark) != std::string_view::npos)
        serialNumber = {};
    else if (interfaceLetters.find(serialNumber.back()) != std::string_view::npos)
        serialNumber.remove_suffix(1);
    return FtdiInstance{*vendorId, *productId, std::string(serialNumber)};
}

std::optional<uint32_t> locationFromPaths(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (const std::optional<std::string> ports = portPath(path))
            return locationId(*ports);
    return std::nullopt;
}

std::optional<uint32_t> locationFromInformation(std::string_view information)
{
    if (!information.starts_with(portInformation))
        return std::nullopt;
    information.remove_prefix(portInformation.size());
    const std::size_t hubAt = information.find(hubInformation);
    if (hubAt == std::string_view::npos)
        return std::nullopt;
    const auto port = wholeNumber<uint32_t>(information.substr(0, hubAt), 10);
    const auto hub = wholeNumber<uint32_t>(information.substr(hubAt + hubInformation.size()), 10);
    if (!port || !hub)
        return std::nullopt;
    // The hub number takes the place of the bus. Passing through integers drops the leading zeros:
    // "Port_#0004.Hub_#0002" becomes "2-4".
    return locationId(std::to_string(*hub) + "-" + std::to_string(*port));
}

}  // namespace comport
