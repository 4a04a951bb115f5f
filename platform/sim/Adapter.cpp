#include "platform/sim/Adapter.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace {

std::string defaultSerialNumber(std::size_t index)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%04zu", index + 1);
    return serial;
}

}  // namespace

Adapter& adapter()
{
    static Adapter instance;
    return instance;
}

void Adapter::reset()
{
    {
        std::lock_guard lock(tableMutex);
        retireAll();
        devicesSinceReset.clear();
        handles.clear();
        openHandles = 0;
        adapterCalls = {};
        clockKind = Clock::Virtual;
        attach(Device{});
    }
    record.clear();
}

void Adapter::replaceDevices(const std::vector<Device>& devices)
{
    std::lock_guard lock(tableMutex);
    retireAll();
    for (const Device& device : devices)
        attach(device);
}

void Adapter::describeDevices(std::span<const std::string> descriptions)
{
    std::lock_guard lock(tableMutex);
    while (attached.size() > descriptions.size()) {
        attached.back()->unplugged = true;
        attached.pop_back();
    }
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        if (i < attached.size()) {
            attached[i]->description = descriptions[i];
        } else {
            Device added;
            added.description = descriptions[i];
            attach(added);
        }
    }
}

AttachedDevice& Adapter::device(std::size_t index)
{
    std::lock_guard lock(tableMutex);
    return *attached.at(index);
}

void Adapter::setClock(Clock kind)
{
    std::vector<AttachedDevice*> devices;
    {
        std::lock_guard lock(tableMutex);
        clockKind = kind;
        devices = attached;
    }
    for (AttachedDevice* device : devices) {
        std::lock_guard lock(device->mutex);
        device->clock.set(kind);
    }
}

Adapter::HandleEntry Adapter::lookUp(FT_HANDLE handle)
{
    const uintptr_t value = handleValue(handle);
    std::lock_guard lock(tableMutex);
    return value == 0 || value > handles.size() ? HandleEntry{} : handles[value - 1];
}

void Adapter::release(FT_HANDLE handle)
{
    std::lock_guard lock(tableMutex);
    HandleEntry& entry = handles[handleValue(handle) - 1];
    entry.open = entry.device->open = false;
    --openHandles;
}

std::size_t Adapter::openHandleCount()
{
    std::lock_guard lock(tableMutex);
    return openHandles;
}

void Adapter::failAdapterCall(Op op, int nth, FT_STATUS status)
{
    std::lock_guard lock(tableMutex);
    adapterCalls.fail(op, nth, status);
}

std::size_t Adapter::listedCount() const
{
    return static_cast<std::size_t>(std::ranges::count_if(attached, [](auto* d) { return !d->unplugged; }));
}

AttachedDevice* Adapter::listed(std::size_t index) const
{
    for (AttachedDevice* device : attached)
        if (!device->unplugged && index-- == 0)
            return device;
    return nullptr;
}

FT_STATUS Adapter::open(int deviceNumber, FT_HANDLE& issued)
{
    AttachedDevice* device = deviceNumber < 0 ? nullptr : listed(static_cast<std::size_t>(deviceNumber));
    if (!device)
        return FtDeviceNotFound;
    if (device->open)
        return FtDeviceNotOpened;
    handles.push_back({device, true});
    device->open = true;
    ++openHandles;
    issued = reinterpret_cast<FT_HANDLE>(uintptr_t{handles.size()});
    return FtOk;
}

// Under the table lock.
void Adapter::attach(const Device& device)
{
    const std::size_t index = attached.size();
    std::string serial = device.serialNumber.empty() ? defaultSerialNumber(index) : device.serialNumber;
    devicesSinceReset.push_back(std::make_unique<AttachedDevice>(device, std::move(serial), clockKind));
    attached.push_back(devicesSinceReset.back().get());
}

// Under the table lock: the devices are gone, but handles still open on them stay valid.
void Adapter::retireAll()
{
    for (AttachedDevice* device : attached)
        device->unplugged = true;
    attached.clear();
}

}  // namespace sim
