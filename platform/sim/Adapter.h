// The simulated adapter's attached devices and handle table, for the adapter's own use:
// the driver functions and the control functions both go through adapter().
//
// Locks: the device and handle table under a lock held only for a lookup or an
// update; each device's line under its own lock, held for the whole call and any
// real-time wait on it; the record under a third. A device lock may take the table
// or the record lock, never the other way round, so a call on one device never waits
// for another device's line.
#pragma once

#include "platform/sim/AttachedDevice.h"
#include "platform/sim/CallRecord.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Adapter {
public:
    struct HandleEntry {
        AttachedDevice* device = nullptr;  // null for a value never issued
        bool open = false;
    };

    void reset();
    void replaceDevices(const std::vector<Device>& devices);
    void describeDevices(std::span<const std::string> descriptions);
    std::size_t plug(const Device& device);
    AttachedDevice& device(std::size_t number);
    void setClock(Clock kind);
    LineClock plugClock;  // when devices with plug and unplug times come and go
    HandleEntry lookUp(FT_HANDLE handle);
    void release(FT_HANDLE handle);
    std::size_t openHandleCount();
    void failAdapterCall(Op op, int nth, FT_STATUS status);

    // Runs `body` for a call that names no handle (FT_ListDevices, FT_Open) under the
    // table lock, unless an injected failure stops it; `body` may issue a handle.
    template <typename Body>
    FT_STATUS onTable(Op op, const Args& args, Body&& body)
    {
        FT_HANDLE issued = nullptr;
        FT_STATUS status;
        {
            std::lock_guard lock(tableMutex);
            const auto injected = adapterCalls.injectedFailure(op, adapterCalls.next(op));
            status = injected ? *injected : body(issued);
        }
        record.finish(op, issued, args, status, 0, nullptr, {});
        return status;
    }

    // Runs `body(device, handleOpen, nth, transferred)` on the device of `handle` under
    // that device's lock, unless an injected failure stops it; nth counts the calls of
    // this kind on the device. A value never issued is refused before any device sees
    // it. `written`: a write's bytes, for the record.
    template <typename Body>
    FT_STATUS onHandle(Op op, FT_HANDLE handle, const Args& args, std::string_view written, Body&& body)
    {
        const HandleEntry entry = lookUp(handle);
        FT_STATUS status = FtInvalidHandle;
        uint32_t transferred = 0;
        if (entry.device) {
            AttachedDevice& device = *entry.device;
            std::lock_guard lock(device.mutex);
            const int nth = device.calls.next(op);
            const auto injected = device.calls.injectedFailure(op, nth);
            status = injected ? *injected : body(device, entry.open, nth, transferred);
        }
        if (status != FtOk)
            transferred = 0;
        record.finish(op, handle, args, status, transferred, entry.device ? &entry.device->frames : nullptr,
                      written.substr(0, transferred));
        return status;
    }

    // Under the table lock (the bodies of onTable): listed devices are those plugged in
    // now, in the order they were added. One reading of the plug clock for all of them,
    // so a device that goes meanwhile cannot leave a gap in the list.
    std::vector<AttachedDevice*> listedNow() const;
    std::size_t listedCount() const;
    AttachedDevice* listed(std::size_t index) const;
    // The first listed device that `matches`, or null.
    template <typename Matches>
    AttachedDevice* listedWhere(Matches&& matches) const
    {
        const Time now = plugClock.now();
        for (AttachedDevice* device : attached)
            if (device->listed(now) && matches(*device))
                return device;
        return nullptr;
    }
    // Issues the next handle for a listed device (null: none) that is not open yet.
    FT_STATUS open(AttachedDevice* device, FT_HANDLE& issued);

    CallRecord record;

private:
    void attach(const Device& device);
    void retireAll();

    std::mutex tableMutex;
    std::vector<std::unique_ptr<AttachedDevice>> devicesSinceReset;  // open handles may name a retired one
    std::vector<AttachedDevice*> attached;  // by number: listed or not yet, or no longer
    std::vector<HandleEntry> handles;  // handle value n at index n - 1; values are never reused
    std::size_t openHandles = 0;
    CountedCalls adapterCalls;  // FT_ListDevices and FT_Open
    Clock clockKind = Clock::Virtual;
};

Adapter& adapter();

}  // namespace sim
