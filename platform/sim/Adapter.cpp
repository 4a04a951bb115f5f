/*
 * Keeps the simulated USB adapters and the handles open on them in one process-wide table. Devices
 * are owned by devicesSinceReset until the next reset, while attached lists those plugged in now.
 * Unplugging marks a device and drops it from that list without destroying it, so the pointers in
 * handle entries stay good. A handle's value is its entry's position in handles plus one.
 */
#include "platform/sim/Adapter.h"

#include "link/Location.h"
#include "platform/sim/DeviceList.h"

#include <cstdio>

namespace sim {
namespace {

// Counts from one: device 0 becomes SIM0001 and device 9 SIM0010.
std::string defaultSerialNumber(std::size_t number)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%04zu", number + 1);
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
        // Comes after retireAll(), which still writes to these devices through attached; this
        // destroys them.
        devicesSinceReset.clear();
        handles.clear();
        openHandles = 0;
        adapterCalls = {};
        clockKind = Clock::Virtual;
        plugClock.restart(clockKind);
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
    // Devices are dropped from the end, so the earlier ones keep their serial numbers, locations
    // and open handles: with three attached and two descriptions, only the third is unplugged.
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

std::size_t Adapter::plug(const Device& device)
{
    std::lock_guard lock(tableMutex);
    attach(device);
    return attached.size() - 1;
}

AttachedDevice& Adapter::device(std::size_t number)
{
    std::lock_guard lock(tableMutex);
    return *attached.at(number);
}

void Adapter::setClock(Clock kind)
{
    std::vector<AttachedDevice*> devices;
    {
        std::lock_guard lock(tableMutex);
        clockKind = kind;
        plugClock.set(kind);
        devices = attached;
    }
    // The table lock is released before each device's own lock is taken, so the two are never held
    // together here.
    for (AttachedDevice* device : devices) {
        std::lock_guard lock(device->mutex);
        device->clock.set(kind);
    }
}

Adapter::HandleEntry Adapter::lookUp(FT_HANDLE handle)
{
    const uintptr_t value = handleValue(handle);
    std::lock_guard lock(tableMutex);
    // A closed handle still finds its entry, with open false; null and values beyond the last one
    // issued get an empty entry.
    return value == 0 || value > handles.size() ? HandleEntry{} : handles[value - 1];
}

void Adapter::release(FT_HANDLE handle)
{
    std::lock_guard lock(tableMutex);
    // Needs a handle that is open now: the index is not checked, and openHandles drops by one on
    // every call.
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

std::vector<AttachedDevice*> Adapter::listedNow() const
{
    std::vector<AttachedDevice*> devices;
    listedWhere([&](AttachedDevice& device) { return devices.push_back(&device), false; });
    return devices;
}

std::size_t Adapter::listedCount() const
{
    std::size_t count = 0;
    listedWhere([&](const AttachedDevice&) { return ++count, false; });
    return count;
}

AttachedDevice* Adapter::listed(std::size_t index) const
{
    // Index 2 lets two devices pass and picks the third.
    return listedWhere([&](const AttachedDevice&) { return index-- == 0; });
}

FT_STATUS Adapter::open(AttachedDevice* device, FT_HANDLE& issued)
{
    if (!device)
        return FtDeviceNotFound;
    if (device->open)
        return FtDeviceNotOpened;
    handles.push_back({device, true});
    device->open = true;
    ++openHandles;
    // The size after the push, so the first handle is 1 and 0 stays the null handle.
    issued = reinterpret_cast<FT_HANDLE>(uintptr_t{handles.size()});
    return FtOk;
}

// Under the table lock.
void Adapter::attach(const Device& device)
{
    const std::size_t number = attached.size();
    std::string serial = device.serialNumber.empty() ? defaultSerialNumber(number) : device.serialNumber;
    const uint32_t location = locationId(device.port.empty() ? defaultPort(number) : device.port).value_or(0);
    // Held by pointer, so growth of the vector leaves the addresses in attached and handles
    // unchanged.
    devicesSinceReset.push_back(std::make_unique<AttachedDevice>(device, std::move(serial), location, clockKind));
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
