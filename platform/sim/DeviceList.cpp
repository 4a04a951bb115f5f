/*
 * Parses the text that lists the simulated devices into Device values, or explains why it cannot.
 * devicesFromText() splits the text at commas, deviceFromText() splits each entry at colons and
 * checks its options one by one, and portHeldTwice() then compares the finished devices with each
 * other. The first problem ends the parse; its reason goes into `error` together with the entry's
 * number and text.
 */
#include "platform/sim/DeviceList.h"

#include "link/Location.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sim {
namespace {

// The entries of a list separated by `separator`; "" has one empty entry.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last entry `end` is npos and the length is too large, which substr cuts to the
        // rest of the text. "a::b" gives "a", "" and "b".
        parts.push_back(text.substr(start, end - start));
        // Must come before the step past the separator: npos + 1 wraps to 0 and the search would
        // start over.
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Seconds from 0, fractions allowed, as milliseconds on the plug clock.
std::optional<int64_t> millisecondsFromSeconds(std::string_view text)
{
    constexpr double kMostSeconds = 1e9;
    double seconds = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be used up, so "2.5s" is refused. from_chars also reads "nan" and "inf":
    // the negated comparison catches the first, the upper limit the second.
    if (text.empty() || failure != std::errc{} || end != text.data() + text.size() || !(seconds >= 0) ||
        seconds > kMostSeconds)
        return std::nullopt;
    // Rounded to the nearest millisecond: "1.5" gives 1500. The limit of 1e9 seconds keeps the
    // product at 1e12, well inside int64_t.
    return std::llround(seconds * 1000);
}

struct PortHeldTwice {
    std::string port;
    std::size_t first;  // the two devices' places in the list
    std::size_t second;
};

// The first port that two devices hold at once.
std::optional<PortHeldTwice> portHeldTwice(const std::vector<Device>& devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (std::size_t j = i + 1; j < devices.size(); ++j) {
            const Device& a = devices[i];
            const Device& b = devices[j];
            // A device without a port is compared by the one its place in the list gives it, so an
            // explicit port can clash with another device's default.
            std::string port = a.port.empty() ? defaultPort(i) : a.port;
            // Each device holds its port from its plug time up to, but not including, its unplug
            // time. One that goes at 5000 ms and another that comes at 5000 ms may therefore share
            // a port.
            if (port == (b.port.empty() ? defaultPort(j) : b.port) && a.plugAtMs < b.unplugAtMs &&
                b.plugAtMs < a.unplugAtMs)
                return PortHeldTwice{std::move(port), i, j};
        }
    return std::nullopt;
}

// One device of T728K_SIM_DEVICES: "description[:serial][:option...]"; nothing, with
// the reason in `error`, when it is not one.
std::optional<Device> deviceFromText(std::string_view entry, const BootLoaderFaults& unnamedFaults, std::string& error)
{
    const std::vector<std::string_view> fields = split(entry, ':');
    Device device;
    device.description = fields[0];
    device.faults = unnamedFaults;
    if (device.description.empty()) {
        error = "an empty description";
        return std::nullopt;
    }
    std::string faultNames;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        const std::size_t equals = field.find('=');
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? "" : field.substr(equals + 1);
        // Only the field right after the description can be a serial number, and only without "=".
        // An empty field there, as in "name::port=1-1", is refused as an unknown option.
        if (i == 1 && equals == std::string_view::npos && !field.empty()) {
            device.serialNumber = field;
        } else if (name == "fault" && !value.empty() && faultsFromNames(value)) {
            // Each name is checked here, where its own text can go into the error, and applied
            // after the loop in the order given.
            faultNames += std::string(value) + ',';
        } else if (name == "port") {
            if (!locationId(value)) {
                error = "a port without a location id \"" + std::string(value) + '"';
                return std::nullopt;
            }
            device.port = value;
        } else if (name == "plug-at" || name == "unplug-at") {
            const auto ms = millisecondsFromSeconds(value);
            if (!ms) {
                error = "a bad time \"" + std::string(value) + '"';
                return std::nullopt;
            }
            (name == "plug-at" ? device.plugAtMs : device.unplugAtMs) = *ms;
        } else if (name == "unplug-at-write" && !value.empty()) {
            const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), device.unplugAtWrite);
            // Trailing characters, zero and negative counts are refused; 0 must not pass, since
            // FT_Write takes it as no unplugging.
            if (failure != std::errc{} || end != value.data() + value.size() || device.unplugAtWrite <= 0) {
                error = "a bad write count \"" + std::string(value) + '"';
                return std::nullopt;
            }
        } else {
            error = name == "fault" ? "an unknown fault \"" + std::string(value) + '"'
                                    : "an unknown option \"" + std::string(field) + '"';
            return std::nullopt;
        }
    }
    // Named faults replace `unnamedFaults` as a whole and do not add to them. The names were
    // checked in the loop, so the result has a value.
    if (!faultNames.empty())
        device.faults = *faultsFromNames(faultNames);
    // Checked after the loop because the two times may come in either order.
    if (device.unplugAtMs <= device.plugAtMs) {
        error = "a device unplugged before it is plugged in";
        return std::nullopt;
    }
    return device;
}

}  // namespace

// Fills one bus after the other, both parts counted from 1: device 0 is on "1-1", and device
// kPortsPerBus is the first on bus 2, "2-1".
std::string defaultPort(std::size_t number)
{
    constexpr std::size_t kPortsPerBus = MostLocationNumber;
    return std::to_string(1 + number / kPortsPerBus) + '-' + std::to_string(1 + number % kPortsPerBus);
}

std::optional<std::vector<Device>> devicesFromText(std::string_view text, const BootLoaderFaults& unnamedFaults,
                                                   std::string& error)
{
    std::vector<Device> devices;
    // Returns before split(), which would make one empty entry of "" and so an error instead of an
    // empty list.
    if (text.empty())
        return devices;
    const std::vector<std::string_view> entries = split(text, ',');
    const auto entryText = [&](std::size_t index) {
        return "entry " + std::to_string(index + 1) + " \"" + std::string(entries[index]) + '"';
    };
    for (std::string_view entry : entries) {
        auto device = deviceFromText(entry, unnamedFaults, error);
        if (!device) {
            // Each earlier entry added one device, so the size is the failing entry's index;
            // entryText counts from 1 for the reader.
            error += " in " + entryText(devices.size());
            return std::nullopt;
        }
        devices.push_back(std::move(*device));
    }
    if (const auto held = portHeldTwice(devices)) {
        error = "two devices on port " + held->port + " at once, " + entryText(held->first) + " and " +
                entryText(held->second);
        return std::nullopt;
    }
    return devices;
}

}  // namespace sim
