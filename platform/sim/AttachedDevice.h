// One device attached to the simulated adapter, for the adapter's own use: its
// listing, its line and clock, the boot loader behind it and its injected faults.
#pragma once

#include "platform/sim/CallRecord.h"
#include "platform/sim/SimLine.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

inline constexpr uint32_t kDefaultBaud = 9600;

// The calls of each kind counted so far, and the failures injected into some of them.
class CountedCalls {
public:
    int next(Op op) { return ++counts[static_cast<std::size_t>(op)]; }

    void fail(Op op, int nth, FT_STATUS status) { failures.push_back({op, nth, status}); }

    std::optional<FT_STATUS> injectedFailure(Op op, int nth) const
    {
        for (const InjectedFailure& failure : failures)
            if (failure.op == op && failure.nth == nth)
                return failure.status;
        return std::nullopt;
    }

private:
    struct InjectedFailure {
        Op op;
        int nth;
        FT_STATUS status;
    };

    std::array<int, kOpCount> counts{};
    std::vector<InjectedFailure> failures;
};

// Its listing and whether it is open are guarded by the table lock, its frames by the
// record lock, everything else by its own lock.
struct AttachedDevice {
    AttachedDevice(const Device& device, std::string serial, uint32_t location, Clock kind)
        : description(device.description),
          serialNumber(std::move(serial)),
          location(location),
          plugAt(std::chrono::milliseconds(device.plugAtMs)),
          unplugAt(device.unplugAtMs == Device::kNever ? Time::max() : std::chrono::milliseconds(device.unplugAtMs)),
          peer(std::make_shared<BootLoader>(device.faults)),
          unplugAtWrite(device.unplugAtWrite)
    {
        clock.set(kind);
        line.setBaud(kDefaultBaud);
    }

    // Unplugged, by a write, by unplug or by the plug clock at `plugNow`.
    bool gone(Time plugNow) const { return unplugged.load(std::memory_order_relaxed) || plugNow >= unplugAt; }

    bool listed(Time plugNow) const { return plugNow >= plugAt && !gone(plugNow); }

    // Why an operation on this device's handle cannot run at `plugNow`, or FtOk.
    FT_STATUS lineStatus(bool handleOpen, Time plugNow) const
    {
        if (!handleOpen)
            return FtInvalidHandle;
        return gone(plugNow) ? FtIoError : FtOk;
    }

    // The bytes the nth write takes at the most.
    uint32_t acceptedByWrite(int nth) const
    {
        for (const auto& [write, accepted] : shortWrites)
            if (write == nth)
                return accepted;
        return UINT32_MAX;
    }

    std::string description;
    std::string serialNumber;
    const uint32_t location;
    const Time plugAt;    // on the plug clock
    const Time unplugAt;
    bool open = false;
    std::atomic<bool> unplugged = false;  // also read by the listing, under the table lock

    std::mutex mutex;
    LineClock clock;
    Line line;
    std::shared_ptr<Peer> peer;
    CountedCalls calls;
    std::vector<std::pair<int, uint32_t>> shortWrites;  // write number, bytes taken
    int unplugAtWrite;
    uint32_t readTimeoutMs = kDefaultTimeoutMs;
    uint32_t writeTimeoutMs = kDefaultTimeoutMs;

    std::vector<std::string> frames;
};

}  // namespace sim
