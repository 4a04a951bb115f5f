/*
 * Walks the present devices of the Ports class and keeps the FTDI adapters that have an accepted
 * description and a port name. The instance id is parsed first, and a device that fails there is
 * skipped before its properties are read. Description and location come from the USB device's node
 * if it has them, else from the port's own node; the port name comes from the registry. A failed
 * query yields an empty value, so one bad device does not end the walk. Sorting and the removal of
 * shared locations follow once the list is complete.
 */
#include "platform/comport/SetupApiPorts.h"

#include "link/Link.h"
#include "platform/comport/DeviceIds.h"
#include "platform/widetext/WideText.h"

// initguid.h first: it makes the class and property keys below definitions, not declarations.
#include <windows.h>
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace comport {
namespace {

constexpr uint16_t ftdiVendorId = 0x0403;
constexpr const wchar_t* portNameValue = L"PortName";

struct DeviceInfoListDeleter {
    void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceInfoList = std::unique_ptr<void, DeviceInfoListDeleter>;

struct RegistryKeyDeleter {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyDeleter>;

// SetupAPI answers a failure with INVALID_HANDLE_VALUE; the owners hold null instead.
template <typename Owner, typename Handle>
Owner owned(Handle handle)
{
    // unique_ptr runs its deleter on whatever is not null, so an unconverted INVALID_HANDLE_VALUE
    // would pass the callers' null checks and then be closed.
    return Owner(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::optional<std::string> instanceIdOf(HDEVINFO list, SP_DEVINFO_DATA& device)
{
    std::array<wchar_t, MAX_DEVICE_ID_LEN> id{};
    if (!::SetupDiGetDeviceInstanceIdW(list, &device, id.data(), static_cast<DWORD>(id.size()), nullptr))
        return std::nullopt;
    return narrowed(id.data());
}

// The raw value of a property of `node` when it has the type `type`.
std::optional<std::wstring> propertyOf(DEVINST node, const DEVPROPKEY& key, DEVPROPTYPE type)
{
    DEVPROPTYPE actualType = 0;
    ULONG size = 0;
    // Called without a buffer, this reports the type and the size in bytes. CR_BUFFER_SMALL is the
    // expected answer for a property that has a value; other results mean there is nothing to
    // fetch.
    if (::CM_Get_DevNode_PropertyW(node, &key, &actualType, nullptr, &size, 0) != CR_BUFFER_SMALL || actualType != type)
        return std::nullopt;
    // The size is in bytes and wchar_t has two here, so 10 bytes make 5 characters, terminators
    // included.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::CM_Get_DevNode_PropertyW(node, &key, &actualType, reinterpret_cast<PBYTE>(value.data()), &size, 0) != CR_SUCCESS)
        return std::nullopt;
    return value;
}

// The strings of a string or string-list property, each without its terminator.
std::vector<std::string> stringsOf(DEVINST node, const DEVPROPKEY& key, DEVPROPTYPE type)
{
    std::vector<std::string> strings;
    const std::optional<std::wstring> value = propertyOf(node, key, type);
    for (std::wstring_view rest = value ? std::wstring_view(*value) : std::wstring_view{}; !rest.empty();) {
        const std::size_t end = rest.find(L'\0');
        // A list holding "a" and "b" is stored as a, 0, b, 0, 0: the loop takes both, then meets a
        // terminator at position 0. An empty string stops here at once, so callers see it as a
        // missing property.
        if (end == 0)
            break;  // the list's closing terminator
        strings.push_back(narrowed(rest.substr(0, end)));
        rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
    }
    return strings;
}

// The USB device's node, whose properties describe the adapter, then the port's own.
std::vector<DEVINST> adapterNodes(DEVINST port)
{
    DEVINST usbDevice = 0;
    // Without a parent the port's own node still gets its chance to describe the adapter.
    if (::CM_Get_Parent(&usbDevice, port, 0) != CR_SUCCESS)
        return {port};
    return {usbDevice, port};
}

std::string descriptionOf(const std::vector<DEVINST>& nodes)
{
    for (DEVINST node : nodes)
        if (const auto text = stringsOf(node, DEVPKEY_Device_BusReportedDeviceDesc, DEVPROP_TYPE_STRING); !text.empty())
            return text.front();
    return {};
}

std::optional<uint32_t> locationOf(const std::vector<DEVINST>& nodes)
{
    for (DEVINST node : nodes) {
        // The first property found decides, paths before information on each node. If its text
        // gives no id, the result is nothing and the rest is not consulted.
        if (const auto paths = stringsOf(node, DEVPKEY_Device_LocationPaths, DEVPROP_TYPE_STRING_LIST); !paths.empty())
            return locationFromPaths(paths);
        if (const auto information = stringsOf(node, DEVPKEY_Device_LocationInfo, DEVPROP_TYPE_STRING); !information.empty())
            return locationFromInformation(information.front());
    }
    return std::nullopt;
}

// "COM5", from the device's hardware key; "" where it has none.
std::string portNameOf(HDEVINFO list, SP_DEVINFO_DATA& device)
{
    const auto key = owned<RegistryKey>(::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE));
    if (!key)
        return {};
    std::array<wchar_t, MAX_PATH> name{};
    // RegGetValueW takes the size in bytes, not characters. It also guarantees the terminator that
    // narrowed(name.data()) relies on.
    DWORD size = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    if (::RegGetValueW(key.get(), nullptr, portNameValue, RRF_RT_REG_SZ, nullptr, name.data(), &size) != ERROR_SUCCESS)
        return {};
    return narrowed(name.data());
}

bool isAccepted(const std::string& description)
{
    return std::ranges::find(AcceptedDescriptions, description) != std::end(AcceptedDescriptions);
}

}  // namespace

std::vector<ComPort> describedAdapterPorts()
{
    std::vector<ComPort> ports;
    const auto list = owned<DeviceInfoList>(::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT));
    if (!list)
        return ports;
    SP_DEVINFO_DATA device{};
    // SetupAPI checks cbSize to tell the structure's version, and the enumeration fails if it is
    // not set beforehand.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
        const std::optional<std::string> id = instanceIdOf(list.get(), device);
        const std::optional<FtdiInstance> instance = id ? ftdiInstance(*id) : std::nullopt;
        if (!instance || instance->vendorId != ftdiVendorId)
            continue;
        const std::vector<DEVINST> nodes = adapterNodes(device.DevInst);
        std::string description = descriptionOf(nodes);
        std::string name = portNameOf(list.get(), device);
        // A port without a name is left out, since the name is what gets opened.
        if (!isAccepted(description) || name.empty())
            continue;
        ports.push_back({std::move(name), std::move(description), instance->serialNumber, locationOf(nodes)});
    }
    sortByPortNumber(ports);
    // Needs the full list, as sharing shows only across ports. Two functions of one composite
    // device can arrive with the same id, and then both lose it.
    dropSharedLocations(ports);
    return ports;
}

}  // namespace comport
