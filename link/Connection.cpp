// Connecting, disconnecting and releasing the adapter.
#include "link/Link.h"

#include "link/DriverTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {
constexpr std::size_t ClearedTxBytes = 200;
constexpr uint32_t LineTimeoutMs = 2000;
constexpr uint8_t WordLength8 = 8;
constexpr uint8_t OneStopBit = 0;
constexpr uint8_t NoParity = 0;
constexpr uint16_t NoFlowControl = 0;
// The chip would hold each page's one-character acknowledgement up to 16 ms.
constexpr uint8_t LatencyTimerMs = 2;
// Room for devices plugged in between counting them and listing their descriptions.
constexpr std::size_t SpareDescriptionSlots = 4;

constexpr std::string_view NoDeviceText = "NoDevice";
constexpr std::string_view NoOpenDeviceText = "NoOpenDvc";

// The descriptions of the attached devices, one zeroed slot for each and a few
// spare, ended by the null pointer. The slots are sized exactly: a driver that
// writes past them writes past the allocation, where a sanitizer sees it.
class DescriptionList {
public:
    explicit DescriptionList(uint32_t deviceCount)
        : deviceCount(deviceCount), slots(deviceCount + SpareDescriptionSlots), text(slots * FT_DESCRIPTION_SIZE),
          pointers(slots + 1)
    {
        for (std::size_t i = 0; i < slots; ++i)
            pointers[i] = &text[i * FT_DESCRIPTION_SIZE];
    }

    void* list() { return pointers.data(); }

    const uint32_t deviceCount;  // as counted before listing

    // The description of device `index`, empty when the listing had no slot for it.
    std::string_view description(std::size_t index)
    {
        if (index >= slots)
            return {};
        char* slot = &text[index * FT_DESCRIPTION_SIZE];
        slot[FT_DESCRIPTION_SIZE - 1] = '\0';
        return slot;
    }

private:
    std::size_t slots;
    std::vector<char> text;
    std::vector<void*> pointers;
};

// Counts the attached devices, then lists their descriptions; nothing when either call fails.
std::optional<DescriptionList> listDevices()
{
    uint32_t deviceCount = 0;
    if (usbDriver().FT_ListDevices(&deviceCount, nullptr, FT_LIST_NUMBER_ONLY) != FtOk ||
        deviceCount > MostDevicesListed)
        return std::nullopt;
    DescriptionList descriptions(deviceCount);
    uint32_t listedCount = 0;
    if (usbDriver().FT_ListDevices(descriptions.list(), &listedCount, FT_LIST_BY_DESCRIPTION_ALL) != FtOk)
        return std::nullopt;
    return descriptions;
}

bool matchesTarget(const AdapterTarget& target, uint32_t index)
{
    void* const byIndex = reinterpret_cast<void*>(uintptr_t{index});
    if (target.by == AdapterTarget::By::Location) {
        uint32_t location = 0;
        return usbDriver().FT_ListDevices(byIndex, &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) == FtOk &&
               location == target.location;
    }
    char serialNumber[FT_DESCRIPTION_SIZE] = {};
    return usbDriver().FT_ListDevices(byIndex, serialNumber, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER) == FtOk &&
           std::string_view(serialNumber, strnlen(serialNumber, FT_DESCRIPTION_SIZE - 1)) == target.serialNumber;
}

// Where the listing has `target` among its first `deviceCount` devices; nothing when it has not.
std::optional<int> listedIndex(const AdapterTarget& target, uint32_t deviceCount)
{
    if (target.by == AdapterTarget::By::Index)
        return target.index;
    for (uint32_t index = 0; index < deviceCount; ++index)
        if (matchesTarget(target, index))
            return static_cast<int>(index);
    return std::nullopt;
}
}  // namespace

bool driverOpensByLocationOrSerial() { return usbDriver().FT_OpenEx != nullptr; }

bool isAcceptedDescription(std::string_view description)
{
    return std::ranges::find(AcceptedDescriptions, description) != std::end(AcceptedDescriptions);
}

void Link::ConnectDisconnect()
{
    if (Connected) {
        Connected = 0;
        releaseDevice();
        return;
    }

    // A write error leaves the device open while Connected is 0: release it
    // before opening it again.
    releaseDevice();
    std::memset(TxBuffer, 0, ClearedTxBytes);

    if (!showDescription())
        return;

    if (openTarget() != FtOk) {
        reporter.statusText(NoOpenDeviceText);
        return;
    }
    DeviceOpen = 1;

    usbDriver().FT_ResetDevice(DeviceHandle);
    usbDriver().FT_SetTimeouts(DeviceHandle, LineTimeoutMs, LineTimeoutMs);
    usbDriver().FT_SetBaudRate(DeviceHandle, static_cast<uint32_t>(BaudRate));
    usbDriver().FT_SetDataCharacteristics(DeviceHandle, WordLength8, OneStopBit, NoParity);
    usbDriver().FT_SetFlowControl(DeviceHandle, NoFlowControl, 0, 0);
    if (const auto setLatencyTimer = usbDriver().FT_SetLatencyTimer)
        setLatencyTimer(DeviceHandle, LatencyTimerMs);

    Connected = 1;
}

// Shows the target's description where it is an accepted one: the listing's, or the
// caller's own listing's where the driver opens the target without one. False when the
// listing failed, said in the status field.
bool Link::showDescription()
{
    // The description only decides what the status field shows; the device is opened anyway.
    const auto show = [this](std::string_view description) {
        if (isAcceptedDescription(description))
            reporter.statusText(description);
    };
    if (Target.listedDescription && Target.by != AdapterTarget::By::Index && driverOpensByLocationOrSerial()) {
        DevicePresent = 1;
        show(*Target.listedDescription);
        return true;
    }
    std::optional<DescriptionList> descriptions = listDevices();
    if (!descriptions) {
        DevicePresent = 0;
        reporter.statusText(NoDeviceText);
        return false;
    }
    DevicePresent = 1;
    if (const std::optional<int> index = listedIndex(Target, descriptions->deviceCount))
        show(descriptions->description(static_cast<std::size_t>(*index)));
    return true;
}

void Link::CloseUsbOnExit()
{
    Connected = 0;
    releaseDevice();
}

FT_STATUS Link::openTarget()
{
    if (Target.by == AdapterTarget::By::Index)
        return usbDriver().FT_Open(Target.index, &DeviceHandle);
    if (const auto openEx = usbDriver().FT_OpenEx) {
        if (Target.by == AdapterTarget::By::Location)
            return openEx(reinterpret_cast<void*>(uintptr_t{Target.location}), FT_OPEN_BY_LOCATION, &DeviceHandle);
        return openEx(const_cast<char*>(Target.serialNumber.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &DeviceHandle);
    }
    // A fresh listing, as close to the open as it gets.
    uint32_t deviceCount = 0;
    if (usbDriver().FT_ListDevices(&deviceCount, nullptr, FT_LIST_NUMBER_ONLY) != FtOk ||
        deviceCount > MostDevicesListed)
        return FtDeviceNotFound;
    const std::optional<int> index = listedIndex(Target, deviceCount);
    if (!index)
        return FtDeviceNotFound;
    return usbDriver().FT_Open(*index, &DeviceHandle);
}

void Link::releaseDevice()
{
    if (DeviceOpen) {
        usbDriver().FT_Close(DeviceHandle);
        DeviceOpen = 0;
    }
}
