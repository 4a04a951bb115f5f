// The control functions of the simulated adapter (SimAdapter.h) and its configuration
// from the environment when the library is loaded.
#include "platform/sim/SimAdapter.h"

#include "platform/sim/Adapter.h"
#include "platform/sim/DeviceList.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace sim {

// Controls the simulation by forwarding to the single object `adapter()` returns. Call faults,
// short writes, the write-count unplug, the peer and queued input go to device 0, each set under
// that device's mutex. The environment set-up at the end is built from the same functions, in a
// fixed order: reset, devices, clock, plug epoch, log. It runs once while the library loads and
// can be called again later.
void ScriptedPeer::received(std::string_view, std::string& reply)
{
    if (next < replies.size())
        reply += replies[next];
    // Advances past the end too: with replies {"A"}, the first write gets "A" and later ones get
    // nothing.
    ++next;
}

std::shared_ptr<BootLoader> attachBootLoader(BootLoaderFaults faults)
{
    // Ownership is shared with device 0, so the caller can inspect the boot loader while it serves
    // as the peer.
    auto bootLoader = std::make_shared<BootLoader>(std::move(faults));
    setPeer(bootLoader);
    return bootLoader;
}

void reset() { adapter().reset(); }

void setDevices(const std::vector<Device>& devices) { adapter().replaceDevices(devices); }

void setDevices(std::vector<std::string> descriptions) { adapter().describeDevices(descriptions); }

void setDevices(std::initializer_list<std::string> descriptions) { adapter().describeDevices(descriptions); }

void failCall(Op op, int nth, FT_STATUS status)
{
    // These two are counted across the whole adapter; everything else, `OpenEx` included, is
    // counted on device 0.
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
    // Entries add up, so several writes can be cut short, whereas `unplugAtWrite` keeps only its
    // latest number.
    device.shortWrites.emplace_back(nth, accepted);
}

void unplugAtWrite(int nth)
{
    AttachedDevice& device = adapter().device(0);
    std::lock_guard lock(device.mutex);
    device.unplugAtWrite = nth;
}

void advancePlugClock(int64_t ms)
{
    LineClock& clock = adapter().plugClock;
    // At 500 ms, advancing by 250 targets 750. A target already past changes nothing on either
    // clock.
    clock.waitUntil(clock.now() + std::chrono::milliseconds(ms));
}

int64_t plugClockMs()
{
    // The cast drops the fraction: 1,999,999 ns reads as 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(adapter().plugClock.now()).count();
}

std::size_t plug(const Device& device) { return adapter().plug(device); }

void unplug(std::size_t number) { adapter().device(number).unplugged = true; }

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
    // Input from the peer that is still arriving stays ahead of these bytes, as `inject` stamps
    // them no earlier than its end.
    device.line.inject(bytes, device.clock.now());
}

void setClock(Clock clock) { adapter().setClock(clock); }

// Takes no lock, because a peer may call this while its device's lock is already held.
int64_t nowMs(std::size_t device)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(adapter().device(device).clock.now()).count();
}

void setRecording(bool on) { adapter().record.setRecording(on); }

const std::vector<Call>& calls() { return adapter().record.calls(); }

std::vector<std::string> writtenFrames(std::size_t device) { return adapter().record.frames(adapter().device(device).frames); }

std::size_t openHandleCount() { return adapter().openHandleCount(); }

std::optional<std::string> configureFromEnvironment()
{
    reset();
    // `reset` has just switched recording on.
    setRecording(false);

    BootLoaderFaults unnamedFaults;
    if (const char* names = std::getenv("T728K_SIM_FAULT")) {
        if (auto faults = faultsFromNames(names))
            unnamedFaults = *faults;
        else
            std::fprintf(stderr, "usbdriver_sim: unknown name in T728K_SIM_FAULT \"%s\", no faults\n", names);
    }
    // The single default device, kept only when no list is set.
    std::vector<Device> devices(1);
    devices[0].faults = unnamedFaults;
    std::optional<std::string> problem;
    if (const char* list = std::getenv("T728K_SIM_DEVICES")) {
        std::string error;
        auto listed = devicesFromText(list, unnamedFaults, error);
        // A rejected list leaves the vector empty, so the default device isn't attached in its
        // place.
        devices = listed ? std::move(*listed) : std::vector<Device>{};
        if (!listed)
            problem = "T728K_SIM_DEVICES: " + error;
    }
    setDevices(devices);

    const char* clock = std::getenv("T728K_SIM_CLOCK");
    const std::string_view clockName = clock ? clock : "";
    if (clockName == "virtual") {
        setClock(Clock::Virtual);
    } else {
        // Unset and empty both choose real time without a message.
        if (!clockName.empty() && clockName != "realtime")
            std::fprintf(stderr, "usbdriver_sim: unknown T728K_SIM_CLOCK \"%s\", using realtime\n", clock);
        // Needed even for the default, since `reset` leaves the clock virtual.
        setClock(Clock::RealTime);
    }

    // A benchmark that starts the program and plans its plug-ins names the moment its
    // plug clock reads 0: the program's start-up (wine's too) takes nothing off them.
    if (const char* epoch = std::getenv("T728K_SIM_PLUG_EPOCH")) {
        char* end = nullptr;
        const double seconds = std::strtod(epoch, &end);
        // The first test catches text with no leading number, including an empty value; the second
        // catches trailing characters, as in "12s".
        if (end == epoch || *end)
            return "T728K_SIM_PLUG_EPOCH: not seconds since 1970: " + std::string(epoch);
        // With the epoch at 1000 and the system clock at 1002.5, the plug clock reads 2500 ms, so
        // a device with plug-at=5 appears 2.5 s from now. An epoch still ahead gives a negative
        // reading.
        const auto since = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - seconds;
        adapter().plugClock.startedAgo(std::chrono::duration_cast<Time>(std::chrono::duration<double>(since)));
    }

    const char* logPath = std::getenv("T728K_SIM_LOG");
    adapter().record.openLog(logPath);
    if (logPath && *logPath)
        setRecording(true);
    return problem;
}

namespace {
// The demo, the end-to-end tests and the benchmarks configure the library through
// the environment of the process that loads it. Ended at once, before the program
// has sent anything: no handler of the program's runs inside its loading of the library.
[[maybe_unused]] const bool configuredAtLoad = [] {
    if (const auto problem = configureFromEnvironment()) {
        std::fprintf(stderr, "usbdriver_sim: %s: nothing flashed\n", problem->c_str());
        // Skips static destructors and `atexit` handlers, which `std::exit` would run.
        std::_Exit(2);
    }
    return true;
}();
}  // namespace

}  // namespace sim

