#include "platform/sim/DeviceList.h"

#include <charconv>

namespace sim {
namespace {

// The entries of a list separated by `separator`; "" has one empty entry.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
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
        if (i == 1 && equals == std::string_view::npos && !field.empty()) {
            device.serialNumber = field;
        } else if (name == "fault" && !value.empty() && faultsFromNames(value)) {
            faultNames += std::string(value) + ',';
        } else if (name == "unplug-at-write" && !value.empty()) {
            const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), device.unplugAtWrite);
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
    if (!faultNames.empty())
        device.faults = *faultsFromNames(faultNames);
    return device;
}

}  // namespace

std::optional<std::vector<Device>> devicesFromText(std::string_view text, const BootLoaderFaults& unnamedFaults,
                                                   std::string& error)
{
    std::vector<Device> devices;
    if (text.empty())
        return devices;
    for (std::string_view entry : split(text, ',')) {
        auto device = deviceFromText(entry, unnamedFaults, error);
        if (!device)
            return std::nullopt;
        devices.push_back(std::move(*device));
    }
    return devices;
}

}  // namespace sim
