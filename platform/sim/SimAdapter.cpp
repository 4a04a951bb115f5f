// The simulated adapter behind the ten driver functions: attached devices, each
// with its own serial line paced on a virtual or real clock and its own emulated
// boot loader, a handle table, injected faults and a record of every call.
//
// Locks: the device and handle table under a lock held only for a lookup or an
// update; each device's line under its own lock, held for the whole call and any
// real-time wait on it; the record under a third. A device lock may take the table
// or the record lock, never the other way round, so a call on one device never waits
// for another device's line.
#include "platform/sim/SimAdapter.h"

#include "platform/sim/DeviceList.h"
#include "platform/sim/SimLine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>

namespace sim {
namespace {

constexpr uint32_t kDefaultBaud = 9600;
constexpr uint32_t kMinBaud = 300;
constexpr uint32_t kMaxBaud = 3000000;
constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::SetTimeouts) + 1;
constexpr std::size_t kMostArgs = 3;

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

// One attached device. Its listing and whether it is open are guarded by the table
// lock, its frames by the record lock, everything else by its own lock.
struct AttachedDevice {
    AttachedDevice(const Device& device, std::string serial, Clock kind)
        : description(device.description),
          serialNumber(std::move(serial)),
          peer(std::make_shared<BootLoader>(device.faults)),
          unplugAtWrite(device.unplugAtWrite)
    {
        clock.set(kind);
        line.setBaud(kDefaultBaud);
    }

    // Why an operation on this device's handle cannot run, or FtOk.
    FT_STATUS lineStatus(bool handleOpen) const
    {
        if (!handleOpen)
            return FtInvalidHandle;
        return unplugged.load(std::memory_order_relaxed) ? FtIoError : FtOk;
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

// A call's arguments by value, kept on the stack until a record wants them.
struct Args {
    std::array<uint64_t, kMostArgs> values{};
    std::size_t count = 0;
};

template <typename... Values>
Args argsOf(Values... values)
{
    return {{static_cast<uint64_t>(values)...}, sizeof...(Values)};
}

std::string printable(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

uintptr_t handleValue(FT_HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

std::string defaultSerialNumber(std::size_t index)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%04zu", index + 1);
    return serial;
}

class Adapter {
public:
    struct HandleEntry {
        AttachedDevice* device = nullptr;  // null for a value never issued
        bool open = false;
    };

    // ---- Devices and handles (table lock) ----

    void reset()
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
        std::lock_guard lock(recordMutex);
        record.clear();
        recording = true;
    }

    void replaceDevices(const std::vector<Device>& devices)
    {
        std::lock_guard lock(tableMutex);
        retireAll();
        for (const Device& device : devices)
            attach(device);
    }

    void describeDevices(std::span<const std::string> descriptions)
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

    AttachedDevice& device(std::size_t index)
    {
        std::lock_guard lock(tableMutex);
        return *attached.at(index);
    }

    void setClock(Clock kind)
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

    HandleEntry lookUp(FT_HANDLE handle)
    {
        const uintptr_t value = handleValue(handle);
        std::lock_guard lock(tableMutex);
        return value == 0 || value > handles.size() ? HandleEntry{} : handles[value - 1];
    }

    void release(FT_HANDLE handle)
    {
        std::lock_guard lock(tableMutex);
        HandleEntry& entry = handles[handleValue(handle) - 1];
        entry.open = entry.device->open = false;
        --openHandles;
    }

    std::size_t openHandleCount()
    {
        std::lock_guard lock(tableMutex);
        return openHandles;
    }

    void failAdapterCall(Op op, int nth, FT_STATUS status)
    {
        std::lock_guard lock(tableMutex);
        adapterCalls.fail(op, nth, status);
    }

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
        finish(op, issued, args, status, 0, nullptr, {});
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
        finish(op, handle, args, status, transferred, entry.device, written.substr(0, transferred));
        return status;
    }

    // Under the table lock (the bodies of onTable): listed devices are those attached
    // and not unplugged, in order.
    std::size_t listedCount() const
    {
        return static_cast<std::size_t>(std::ranges::count_if(attached, [](auto* d) { return !d->unplugged; }));
    }

    AttachedDevice* listed(std::size_t index) const
    {
        for (AttachedDevice* device : attached)
            if (!device->unplugged && index-- == 0)
                return device;
        return nullptr;
    }

    // Issues the next handle for a listed device that is not open yet.
    FT_STATUS open(int deviceNumber, FT_HANDLE& issued)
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

    // ---- Record and log (record lock) ----

    void setRecording(bool on) { recording = on; }

    const std::vector<Call>& calls() const { return record; }

    std::vector<std::string> frames(AttachedDevice& device)
    {
        std::lock_guard lock(recordMutex);
        return device.frames;
    }

    void openLog(const char* path)
    {
        std::lock_guard lock(recordMutex);
        log.close();
        if (path && *path)
            log.open(path, std::ios::app);
        logging = log.is_open();
    }

private:
    // Under the table lock.
    void attach(const Device& device)
    {
        const std::size_t index = attached.size();
        std::string serial = device.serialNumber.empty() ? defaultSerialNumber(index) : device.serialNumber;
        devicesSinceReset.push_back(std::make_unique<AttachedDevice>(device, std::move(serial), clockKind));
        attached.push_back(devicesSinceReset.back().get());
    }

    // Under the table lock: the devices are gone, but handles still open on them stay valid.
    void retireAll()
    {
        for (AttachedDevice* device : attached)
            device->unplugged = true;
        attached.clear();
    }

    // Kept out of the hot path: with neither a record nor a log a call ends here.
    void finish(Op op, FT_HANDLE handle, const Args& args, FT_STATUS status, uint32_t transferred,
                AttachedDevice* device, std::string_view frame)
    {
        if (recording.load(std::memory_order_relaxed) || logging.load(std::memory_order_relaxed))
            keep(Call{op, handle, {args.values.begin(), args.values.begin() + args.count}, status, transferred}, device,
                 frame);
    }

    [[gnu::noinline]] void keep(Call call, AttachedDevice* device, std::string_view frame)
    {
        std::string lines;
        if (logging) {
            lines = describe(call) + '\n';
            if (!frame.empty())
                lines += "> " + printable(frame) + '\n';
        }
        std::lock_guard lock(recordMutex);
        if (recording) {
            record.push_back(std::move(call));
            if (!frame.empty())
                device->frames.emplace_back(frame);
        }
        // One call's lines in one piece, so lines from several threads never interleave.
        if (!lines.empty())
            log << lines << std::flush;
    }

    std::mutex tableMutex;
    std::vector<std::unique_ptr<AttachedDevice>> devicesSinceReset;  // open handles may name a retired one
    std::vector<AttachedDevice*> attached;
    std::vector<HandleEntry> handles;  // handle value n at index n - 1; values are never reused
    std::size_t openHandles = 0;
    CountedCalls adapterCalls;  // FT_ListDevices and FT_Open
    Clock clockKind = Clock::Virtual;

    std::atomic<bool> recording = true;
    std::atomic<bool> logging = false;
    std::mutex recordMutex;
    std::vector<Call> record;
    std::ofstream log;  // survives reset(): it is configured once per process
};

Adapter& adapter()
{
    static Adapter instance;
    return instance;
}

const char* opName(Op op)
{
    static constexpr std::array<const char*, kOpCount> names = {
        "FT_ListDevices", "FT_Open", "FT_Close", "FT_Read", "FT_Write",
        "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetTimeouts"};
    return names[static_cast<std::size_t>(op)];
}

std::string handleName(FT_HANDLE handle)
{
    return handle ? "h" + std::to_string(handleValue(handle)) : "null";
}

// Copies a device's text into a caller's FT_DESCRIPTION_SIZE-byte buffer, cut to fit.
void copyListed(const std::string& text, char* buffer)
{
    const std::size_t length = std::min<std::size_t>(text.size(), FT_DESCRIPTION_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

const std::string& listedText(const AttachedDevice& device, uint32_t flags)
{
    return (flags & FT_OPEN_BY_SERIAL_NUMBER) ? device.serialNumber : device.description;
}

// `Adapter::onHandle` for an operation on an open line: refused for a handle that is
// not open or a device that is gone, before `body(device, transferred)` sees it.
template <typename Body>
FT_STATUS onOpenLine(Op op, FT_HANDLE handle, const Args& args, Body&& body)
{
    return adapter().onHandle(op, handle, args, {}, [&](AttachedDevice& device, bool open, int, uint32_t& transferred) {
        if (const FT_STATUS status = device.lineStatus(open))
            return status;
        return body(device, transferred);
    });
}

}  // namespace

std::string describe(const Call& call)
{
    std::string text = std::string(opName(call.op)) + "(";
    if (call.op == Op::ListDevices) {
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%08" PRIx64, call.args.empty() ? 0 : call.args[0]);
        text += flags;
    } else if (call.op == Op::Open) {
        text += std::to_string(static_cast<int64_t>(call.args.at(0)));
    } else {
        text += handleName(call.handle);
        for (uint64_t arg : call.args)
            text += ", " + std::to_string(arg);
    }
    text += ") = " + std::to_string(call.status);
    if (call.status == FtOk && call.op == Op::Open)
        text += " -> " + handleName(call.handle);
    if (call.status == FtOk && (call.op == Op::Read || call.op == Op::Write))
        text += " -> " + std::to_string(call.transferred);
    return text;
}

void ScriptedPeer::received(std::string_view, std::string& reply)
{
    if (next < replies.size())
        reply += replies[next];
    ++next;
}

std::shared_ptr<BootLoader> attachBootLoader(BootLoaderFaults faults)
{
    auto bootLoader = std::make_shared<BootLoader>(std::move(faults));
    setPeer(bootLoader);
    return bootLoader;
}

void reset() { adapter().reset(); }

void setDevices(std::vector<Device> devices) { adapter().replaceDevices(devices); }

void setDevices(std::vector<std::string> descriptions) { adapter().describeDevices(descriptions); }

void setDevices(std::initializer_list<std::string> descriptions) { adapter().describeDevices(descriptions); }

void failCall(Op op, int nth, FT_STATUS status)
{
    if (op == Op::ListDevices || op == Op::Open)
        return adapter().failAdapterCall(op, nth, status);
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.calls.fail(op, nth, status);
}

void shortWrite(int nth, uint32_t accepted)
{
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.shortWrites.emplace_back(nth, accepted);
}

void unplugAtWrite(int nth)
{
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.unplugAtWrite = nth;
}

void setPeer(std::shared_ptr<Peer> peer)
{
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.peer = std::move(peer);
}

void queueInput(std::string_view bytes)
{
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.line.inject(bytes, device.clock.now());
}

void setClock(Clock clock) { adapter().setClock(clock); }

int64_t nowMs(std::size_t device)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(adapter().device(device).clock.now()).count();
}

void setRecording(bool on) { adapter().setRecording(on); }

const std::vector<Call>& calls() { return adapter().calls(); }

std::vector<std::string> writtenFrames(std::size_t device) { return adapter().frames(adapter().device(device)); }

std::size_t openHandleCount() { return adapter().openHandleCount(); }

void configureFromEnvironment()
{
    reset();
    setRecording(false);

    BootLoaderFaults unnamedFaults;
    if (const char* names = std::getenv("T728K_SIM_FAULT")) {
        if (auto faults = faultsFromNames(names))
            unnamedFaults = *faults;
        else
            std::fprintf(stderr, "usbdriver_sim: unknown name in T728K_SIM_FAULT \"%s\", no faults\n", names);
    }
    std::vector<Device> devices(1);
    devices[0].faults = unnamedFaults;
    if (const char* list = std::getenv("T728K_SIM_DEVICES")) {
        std::string error;
        if (auto listed = devicesFromText(list, unnamedFaults, error))
            devices = std::move(*listed);
        else
            std::fprintf(stderr, "usbdriver_sim: %s in T728K_SIM_DEVICES \"%s\", one device \"%s\" instead\n",
                         error.c_str(), list, devices[0].description.c_str());
    }
    setDevices(std::move(devices));

    const char* clock = std::getenv("T728K_SIM_CLOCK");
    const std::string_view clockName = clock ? clock : "";
    if (clockName == "virtual") {
        setClock(Clock::Virtual);
    } else {
        if (!clockName.empty() && clockName != "realtime")
            std::fprintf(stderr, "usbdriver_sim: unknown T728K_SIM_CLOCK \"%s\", using realtime\n", clock);
        setClock(Clock::RealTime);
    }

    const char* logPath = std::getenv("T728K_SIM_LOG");
    adapter().openLog(logPath);
    if (logPath && *logPath)
        setRecording(true);
}

namespace {
// The demo, the end-to-end tests and the benchmarks configure the library through
// the environment of the process that loads it.
[[maybe_unused]] const bool configuredAtLoad = (configureFromEnvironment(), true);
}  // namespace

}  // namespace sim

using namespace sim;

extern "C" {

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags)
{
    Adapter& a = adapter();
    return a.onTable(Op::ListDevices, argsOf(Flags), [&](FT_HANDLE&) -> FT_STATUS {
        switch (Flags) {
        case FT_LIST_NUMBER_ONLY:
            if (!pArg1)
                return FtInvalidArgument;
            *static_cast<uint32_t*>(pArg1) = static_cast<uint32_t>(a.listedCount());
            return FtOk;
        case FT_LIST_BY_DESCRIPTION_ALL:
        case FT_LIST_BY_SERIAL_NUMBER_ALL: {
            if (!pArg1 || !pArg2)
                return FtInvalidArgument;
            auto** slots = static_cast<char**>(pArg1);
            const std::size_t count = a.listedCount();
            for (std::size_t i = 0; i < count && slots[i]; ++i)
                copyListed(listedText(*a.listed(i), Flags), slots[i]);
            *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(count);
            return FtOk;
        }
        case FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION:
        case FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER: {
            if (!pArg2)
                return FtInvalidArgument;
            const AttachedDevice* device = a.listed(reinterpret_cast<uintptr_t>(pArg1));
            if (!device)
                return FtDeviceNotFound;
            copyListed(listedText(*device, Flags), static_cast<char*>(pArg2));
            return FtOk;
        }
        default:
            return FtNotSupported;
        }
    });
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    Adapter& a = adapter();
    return a.onTable(Op::Open, argsOf(static_cast<int64_t>(deviceNumber)), [&](FT_HANDLE& issued) -> FT_STATUS {
        if (!pHandle)
            return FtInvalidArgument;
        const FT_STATUS status = a.open(deviceNumber, issued);
        if (status == FtOk)
            *pHandle = issued;
        return status;
    });
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    return adapter().onHandle(Op::Close, ftHandle, {}, {}, [&](AttachedDevice& device, bool open, int, uint32_t&) {
        const FT_STATUS status = device.lineStatus(open);
        if (open)
            adapter().release(ftHandle);
        return status;
    });
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return onOpenLine(Op::Read, ftHandle, argsOf(dwBytesToRead), [&](AttachedDevice& device, uint32_t& transferred) -> FT_STATUS {
        if (!lpBuffer || !lpdwBytesReturned)
            return FtInvalidArgument;
        const Time now = device.clock.now();
        if (device.peer && device.line.pending() < dwBytesToRead)
            device.line.receive(now, [&](std::string& more) { device.peer->idle(more); });
        uint32_t count = 0;
        if (dwBytesToRead > 0) {
            const Time deadline = now + std::chrono::milliseconds(device.readTimeoutMs);
            auto [arrived, returnAt] = device.line.arrivals(dwBytesToRead, now, deadline);
            device.clock.waitUntil(returnAt);
            device.line.take(arrived, static_cast<char*>(lpBuffer));
            count = arrived;
        }
        *lpdwBytesReturned = transferred = count;
        return FtOk;
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    const std::string_view offered(static_cast<const char*>(lpBuffer), lpBuffer ? dwBytesToWrite : 0);
    return adapter().onHandle(Op::Write, ftHandle, argsOf(dwBytesToWrite), offered,
                              [&](AttachedDevice& device, bool open, int nth, uint32_t& transferred) -> FT_STATUS {
        if (device.unplugAtWrite > 0 && nth >= device.unplugAtWrite)
            device.unplugged = true;
        if (const FT_STATUS status = device.lineStatus(open))
            return status;
        if (!lpBuffer || !lpdwBytesWritten)
            return FtInvalidArgument;
        const uint32_t count = std::min(dwBytesToWrite, device.acceptedByWrite(nth));
        const Time now = device.clock.now();
        const Time deadline = now + std::chrono::milliseconds(device.writeTimeoutMs);
        auto [taken, takenAt] = device.line.transmit(count, now, deadline);
        device.clock.waitUntil(taken == count ? takenAt : deadline);

        *lpdwBytesWritten = transferred = taken;
        if (taken > 0 && device.peer) {
            const std::string_view frame = offered.substr(0, taken);
            device.line.receive(device.line.transmitDoneAt(), [&](std::string& reply) { device.peer->received(frame, reply); });
        }
        return FtOk;
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return onOpenLine(Op::ResetDevice, ftHandle, {}, [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        device.line.discard(device.clock.now());
        return FtOk;
    });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return onOpenLine(Op::SetBaudRate, ftHandle, argsOf(BaudRate), [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        if (BaudRate < kMinBaud || BaudRate > kMaxBaud)
            return FtInvalidArgument;
        device.line.setBaud(BaudRate);
        return FtOk;
    });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return onOpenLine(Op::SetDataCharacteristics, ftHandle, argsOf(WordLength, StopBits, Parity),
                      [&](AttachedDevice&, uint32_t&) -> FT_STATUS {
        constexpr uint8_t kOneStopBit = 0, kTwoStopBits = 2, kLastParity = 4;
        const bool valid = (WordLength == 7 || WordLength == 8) && (StopBits == kOneStopBit || StopBits == kTwoStopBits) &&
                           Parity <= kLastParity;
        return valid ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return onOpenLine(Op::SetFlowControl, ftHandle, argsOf(FlowControl, XonChar, XoffChar),
                      [&](AttachedDevice&, uint32_t&) -> FT_STATUS {
        // None, RTS/CTS, DTR/DSR, XON/XOFF.
        constexpr std::array<uint16_t, 4> kFlowControls = {0x0000, 0x0100, 0x0200, 0x0400};
        return std::ranges::find(kFlowControls, FlowControl) != kFlowControls.end() ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return onOpenLine(Op::SetTimeouts, ftHandle, argsOf(ReadTimeout, WriteTimeout), [&](AttachedDevice& device, uint32_t&) -> FT_STATUS {
        device.readTimeoutMs = ReadTimeout;
        device.writeTimeoutMs = WriteTimeout;
        return FtOk;
    });
}

}  // extern "C"
