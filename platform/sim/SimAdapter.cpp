// The simulated adapter behind the ten driver functions: a device list, a
// handle table, a serial line paced on a virtual or real clock, injected
// faults and a record of every call.
#include "platform/sim/SimAdapter.h"

#include "platform/sim/BootLoader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace sim {
namespace {

using Time = std::chrono::nanoseconds;  // since reset, on the current clock
using std::chrono::steady_clock;

constexpr std::string_view kDefaultDevice = "Zelkoran PortLink";
constexpr uint32_t kDefaultBaud = 9600;
constexpr uint32_t kMinBaud = 300;
constexpr uint32_t kMaxBaud = 3000000;
constexpr int64_t kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::SetTimeouts) + 1;

class LineClock {
public:
    Time now() const
    {
        if (kind == Clock::Virtual)
            return virtualNow;
        return std::chrono::duration_cast<Time>(steady_clock::now() - origin);
    }

    // Waits against absolute instants, so sleep overshoot never accumulates.
    void waitUntil(Time instant)
    {
        if (kind == Clock::Virtual)
            virtualNow = std::max(virtualNow, instant);
        else
            std::this_thread::sleep_until(origin + instant);
    }

    // Switching keeps the current time, so instants already computed stay valid.
    void set(Clock clock)
    {
        const Time current = now();
        kind = clock;
        virtualNow = current;
        origin = steady_clock::now() - current;
    }

private:
    Clock kind = Clock::Virtual;
    Time virtualNow{0};
    steady_clock::time_point origin = steady_clock::now();
};

// Both directions of the serial line: the adapter's transmit queue, draining at
// the baud rate, and the input from the peer, each character stamped with the
// instant its last bit arrives.
class Line {
public:
    void setBaud(uint32_t baud) { characterTime = Time(kBitsPerCharacter * 1'000'000'000 / baud); }

    // Queues up to `count` characters, each as soon as the transmit buffer has room
    // for it but not after `deadline`. Returns how many were taken and when the last one was.
    std::pair<uint32_t, Time> transmit(uint32_t count, Time now, Time deadline)
    {
        const Time bufferSpan = characterTime * static_cast<int64_t>(kTransmitBufferSize - 1);
        Time takenAt = now;
        uint32_t taken = 0;
        for (; taken < count; ++taken) {
            const Time roomAt = std::max(now, transmitIdleAt - bufferSpan);
            if (roomAt > deadline)
                break;
            takenAt = roomAt;
            transmitIdleAt = std::max(transmitIdleAt, roomAt) + characterTime;
        }
        return {taken, takenAt};
    }

    // The instant the last queued character has left the adapter.
    Time transmitDoneAt() const { return transmitIdleAt; }

    // The peer sends `bytes` back to back, starting at `from` or when it has finished
    // what it sent before.
    void receive(std::string_view bytes, Time from)
    {
        for (char byte : bytes) {
            receiveIdleAt = std::max(receiveIdleAt, from) + characterTime;
            input.push_back({receiveIdleAt, byte});
        }
    }

    // Input that has arrived completely by `now`.
    void inject(std::string_view bytes, Time now)
    {
        receiveIdleAt = std::max(receiveIdleAt, now);
        for (char byte : bytes)
            input.push_back({receiveIdleAt, byte});
    }

    std::size_t pending() const { return input.size(); }

    // How many of the first `wanted` characters have arrived by `deadline`, and the
    // instant a read for them returns.
    std::pair<uint32_t, Time> arrivals(uint32_t wanted, Time now, Time deadline) const
    {
        if (wanted <= input.size() && input[wanted - 1].at <= deadline)
            return {wanted, std::max(now, input[wanted - 1].at)};
        uint32_t arrived = 0;
        while (arrived < input.size() && input[arrived].at <= deadline)
            ++arrived;
        return {arrived, std::max(now, deadline)};
    }

    void take(uint32_t count, char* buffer)
    {
        for (uint32_t i = 0; i < count; ++i) {
            buffer[i] = input.front().byte;
            input.pop_front();
        }
    }

    void discard(Time now)
    {
        input.clear();
        transmitIdleAt = receiveIdleAt = now;
    }

private:
    struct Arrival {
        Time at;
        char byte;
    };

    Time characterTime{};
    Time transmitIdleAt{0};
    Time receiveIdleAt{0};
    std::deque<Arrival> input;
};

struct InjectedFailure {
    Op op;
    int nth;
    FT_STATUS status;
};

struct Adapter {
    Adapter() { line.setBaud(kDefaultBaud); }

    LineClock clock;
    Line line;
    std::vector<std::string> devices{std::string(kDefaultDevice)};
    std::map<uintptr_t, std::size_t> openHandles;  // handle value -> device index
    uintptr_t nextHandle = 1;
    std::shared_ptr<Peer> peer;
    std::vector<InjectedFailure> failures;
    std::map<int, uint32_t> shortWrites;  // write number -> bytes taken
    int unplugAtWrite = 0;
    bool unplugged = false;
    std::array<int, kOpCount> callCounts{};
    std::vector<Call> calls;
    std::vector<std::string> frames;
    uint32_t readTimeoutMs = kDefaultTimeoutMs;
    uint32_t writeTimeoutMs = kDefaultTimeoutMs;
};

Adapter& adapter()
{
    static Adapter instance;
    return instance;
}

// The call log survives reset(): it is configured once per process.
std::ofstream& callLog()
{
    static std::ofstream log;
    return log;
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

// Counts the call, applies an injected failure or runs `body`, records the outcome.
FT_STATUS run(Op op, FT_HANDLE handle, std::vector<uint64_t> args, const std::function<FT_STATUS(Call&)>& body)
{
    Adapter& a = adapter();
    const int nth = ++a.callCounts[static_cast<std::size_t>(op)];
    Call call{op, handle, std::move(args)};
    auto injected = std::find_if(a.failures.begin(), a.failures.end(),
                                 [&](const InjectedFailure& f) { return f.op == op && f.nth == nth; });
    call.status = injected != a.failures.end() ? injected->status : body(call);
    if (call.status != FtOk)
        call.transferred = 0;
    a.calls.push_back(call);
    // Described only for a log: formatting every call costs a fuzzing run dearly.
    if (std::ofstream& log = callLog(); log.is_open()) {
        log << describe(call) << '\n';
        if (op == Op::Write && call.transferred > 0)
            log << "> " << printable(a.frames.back()) << '\n';
        log << std::flush;
    }
    return call.status;
}

// The status of an operation on `handle`: values never issued or already closed are
// only looked up, never dereferenced.
FT_STATUS openHandleStatus(FT_HANDLE handle)
{
    const Adapter& a = adapter();
    if (!a.openHandles.contains(handleValue(handle)))
        return FtInvalidHandle;
    return a.unplugged ? FtIoError : FtOk;
}

// `run` for an operation on an open device: refused for a handle that is not open
// or an adapter that is gone, before `body` sees it.
FT_STATUS runOnOpenHandle(Op op, FT_HANDLE handle, std::vector<uint64_t> args, const std::function<FT_STATUS(Call&)>& body)
{
    return run(op, handle, std::move(args), [&](Call& call) -> FT_STATUS {
        if (const FT_STATUS status = openHandleStatus(handle))
            return status;
        return body(call);
    });
}

std::size_t listedDeviceCount()
{
    const Adapter& a = adapter();
    return a.unplugged ? 0 : a.devices.size();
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

}  // namespace

std::string describe(const Call& call)
{
    std::string text = std::string(opName(call.op)) + "(";
    std::string separator;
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

void reset()
{
    adapter() = Adapter{};
    attachBootLoader();
}

void setDevices(std::vector<std::string> descriptions) { adapter().devices = std::move(descriptions); }

void failCall(Op op, int nth, FT_STATUS status) { adapter().failures.push_back({op, nth, status}); }

void shortWrite(int nth, uint32_t accepted) { adapter().shortWrites[nth] = accepted; }

void unplugAtWrite(int nth) { adapter().unplugAtWrite = nth; }

void setPeer(std::shared_ptr<Peer> peer) { adapter().peer = std::move(peer); }

void queueInput(std::string_view bytes) { adapter().line.inject(bytes, adapter().clock.now()); }

void setClock(Clock clock) { adapter().clock.set(clock); }

int64_t nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(adapter().clock.now()).count(); }

const std::vector<Call>& calls() { return adapter().calls; }

std::vector<std::string> writtenFrames() { return adapter().frames; }

std::size_t openHandleCount() { return adapter().openHandles.size(); }

void configureFromEnvironment()
{
    reset();
    const char* clock = std::getenv("T728K_SIM_CLOCK");
    const std::string_view clockName = clock ? clock : "";
    if (clockName == "virtual") {
        setClock(Clock::Virtual);
    } else {
        if (!clockName.empty() && clockName != "realtime")
            std::fprintf(stderr, "usbdriver_sim: unknown T728K_SIM_CLOCK \"%s\", using realtime\n", clock);
        setClock(Clock::RealTime);
    }
    if (const char* names = std::getenv("T728K_SIM_FAULT")) {
        if (auto faults = faultsFromNames(names))
            attachBootLoader(*faults);
        else
            std::fprintf(stderr, "usbdriver_sim: unknown name in T728K_SIM_FAULT \"%s\", no faults\n", names);
    }
    callLog().close();
    if (const char* path = std::getenv("T728K_SIM_LOG"); path && *path)
        callLog().open(path, std::ios::app);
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
    return run(Op::ListDevices, nullptr, {Flags}, [&](Call&) -> FT_STATUS {
        if (Flags == FT_LIST_NUMBER_ONLY && pArg1) {
            *static_cast<uint32_t*>(pArg1) = static_cast<uint32_t>(listedDeviceCount());
            return FtOk;
        }
        if (Flags != FT_LIST_BY_DESCRIPTION_ALL)
            return FtNotSupported;
        if (!pArg1 || !pArg2)
            return FtInvalidArgument;
        auto** slots = static_cast<char**>(pArg1);
        const std::size_t count = listedDeviceCount();
        for (std::size_t i = 0; i < count && slots[i]; ++i) {
            const std::string& description = adapter().devices[i];
            const std::size_t length = std::min<std::size_t>(description.size(), FT_DESCRIPTION_SIZE - 1);
            std::memcpy(slots[i], description.data(), length);
            slots[i][length] = '\0';
        }
        *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(count);
        return FtOk;
    });
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    return run(Op::Open, nullptr, {static_cast<uint64_t>(static_cast<int64_t>(deviceNumber))}, [&](Call& call) -> FT_STATUS {
        Adapter& a = adapter();
        if (!pHandle)
            return FtInvalidArgument;
        if (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= listedDeviceCount())
            return FtDeviceNotFound;
        const auto device = static_cast<std::size_t>(deviceNumber);
        if (std::any_of(a.openHandles.begin(), a.openHandles.end(), [&](auto& open) { return open.second == device; }))
            return FtDeviceNotOpened;
        const uintptr_t value = a.nextHandle++;
        a.openHandles[value] = device;
        *pHandle = call.handle = reinterpret_cast<FT_HANDLE>(value);
        return FtOk;
    });
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    return run(Op::Close, ftHandle, {}, [&](Call&) -> FT_STATUS {
        const FT_STATUS status = openHandleStatus(ftHandle);
        adapter().openHandles.erase(handleValue(ftHandle));
        return status;
    });
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return runOnOpenHandle(Op::Read, ftHandle, {dwBytesToRead}, [&](Call& call) -> FT_STATUS {
        if (!lpBuffer || !lpdwBytesReturned)
            return FtInvalidArgument;
        Adapter& a = adapter();
        const Time now = a.clock.now();
        if (a.peer && a.line.pending() < dwBytesToRead) {
            std::string more;
            a.peer->idle(more);
            a.line.receive(more, now);
        }
        uint32_t count = 0;
        if (dwBytesToRead > 0) {
            const Time deadline = now + std::chrono::milliseconds(a.readTimeoutMs);
            auto [arrived, returnAt] = a.line.arrivals(dwBytesToRead, now, deadline);
            a.clock.waitUntil(returnAt);
            a.line.take(arrived, static_cast<char*>(lpBuffer));
            count = arrived;
        }
        *lpdwBytesReturned = call.transferred = count;
        return FtOk;
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    return run(Op::Write, ftHandle, {dwBytesToWrite}, [&](Call& call) -> FT_STATUS {
        Adapter& a = adapter();
        const int nth = a.callCounts[static_cast<std::size_t>(Op::Write)];
        if (a.unplugAtWrite > 0 && nth >= a.unplugAtWrite)
            a.unplugged = true;
        if (FT_STATUS status = openHandleStatus(ftHandle))
            return status;
        if (!lpBuffer || !lpdwBytesWritten)
            return FtInvalidArgument;
        uint32_t offered = dwBytesToWrite;
        if (auto shortened = a.shortWrites.find(nth); shortened != a.shortWrites.end())
            offered = std::min(offered, shortened->second);
        const Time now = a.clock.now();
        const Time deadline = now + std::chrono::milliseconds(a.writeTimeoutMs);
        auto [taken, takenAt] = a.line.transmit(offered, now, deadline);
        a.clock.waitUntil(taken == offered ? takenAt : deadline);

        *lpdwBytesWritten = call.transferred = taken;
        if (taken == 0)
            return FtOk;
        const std::string frame(static_cast<const char*>(lpBuffer), taken);
        a.frames.push_back(frame);
        if (a.peer) {
            std::string reply;
            a.peer->received(frame, reply);
            a.line.receive(reply, a.line.transmitDoneAt());
        }
        return FtOk;
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return runOnOpenHandle(Op::ResetDevice, ftHandle, {}, [&](Call&) -> FT_STATUS {
        adapter().line.discard(adapter().clock.now());
        return FtOk;
    });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return runOnOpenHandle(Op::SetBaudRate, ftHandle, {BaudRate}, [&](Call&) -> FT_STATUS {
        if (BaudRate < kMinBaud || BaudRate > kMaxBaud)
            return FtInvalidArgument;
        adapter().line.setBaud(BaudRate);
        return FtOk;
    });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return runOnOpenHandle(Op::SetDataCharacteristics, ftHandle, {WordLength, StopBits, Parity}, [&](Call&) -> FT_STATUS {
        constexpr uint8_t kOneStopBit = 0, kTwoStopBits = 2, kLastParity = 4;
        const bool valid = (WordLength == 7 || WordLength == 8) && (StopBits == kOneStopBit || StopBits == kTwoStopBits) &&
                           Parity <= kLastParity;
        return valid ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return runOnOpenHandle(Op::SetFlowControl, ftHandle, {FlowControl, XonChar, XoffChar}, [&](Call&) -> FT_STATUS {
        // None, RTS/CTS, DTR/DSR, XON/XOFF.
        constexpr std::array<uint16_t, 4> kFlowControls = {0x0000, 0x0100, 0x0200, 0x0400};
        return std::ranges::find(kFlowControls, FlowControl) != kFlowControls.end() ? FtOk : FtInvalidArgument;
    });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return runOnOpenHandle(Op::SetTimeouts, ftHandle, {ReadTimeout, WriteTimeout}, [&](Call&) -> FT_STATUS {
        adapter().readTimeoutMs = ReadTimeout;
        adapter().writeTimeoutMs = WriteTimeout;
        return FtOk;
    });
}

}  // extern "C"
