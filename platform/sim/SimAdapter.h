// Control of the simulated adapter: the devices it lists, each with its own
// line, clock and emulated boot loader, the faults it injects and its record
// of every driver call. Tests link against the simulated driver library and
// use this; the application itself only sees the driver functions.
//
// The driver functions may be called from any thread, and calls on different
// devices run at once. The functions here are for between runs (and a few for a
// peer, see setPeer), not while another thread is calling the driver.
#pragma once

#include "link/UsbDriver.h"
#include "platform/sim/BootLoader.h"
#include "platform/sim/Peer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Op {
    ListDevices, Open, Close, Read, Write, ResetDevice, SetBaudRate, SetDataCharacteristics, SetFlowControl, SetTimeouts,
    OpenEx, SetLatencyTimer
};

// One driver call as the adapter saw it.
struct Call {
    Op op;
    FT_HANDLE handle = nullptr;      // the handle passed (Open, OpenEx: the handle issued, or null)
    std::vector<uint64_t> args;      // the other arguments by value, in order (pointers left out;
                                     // OpenEx: the location id, 0 by serial number, then the flags)
    FT_STATUS status = FtOk;         // what the call returned
    uint32_t transferred = 0;        // Read, Write: the count reported back (0 when the call failed)
};

// "FT_SetBaudRate(h1, 19200) = 0", "FT_Open(0) = 0 -> h1", "FT_Read(h1, 6) = 0 -> 6",
// "FT_OpenEx(location 0x124) = 0 -> h2", "FT_OpenEx(serial number) = 2":
// for test messages and the call log. A null handle shows as "null".
std::string describe(const Call& call);


// A peer that answers the nth write (counted from 1) with the nth reply; "" answers nothing.
class ScriptedPeer : public Peer {
public:
    explicit ScriptedPeer(std::vector<std::string> replies) : replies(std::move(replies)) {}
    void received(std::string_view bytes, std::string& reply) override;

private:
    std::vector<std::string> replies;
    std::size_t next = 0;
};

// The line model, the same on both clocks: a character takes ten bit times at the configured
// baud rate; FT_Write returns at once while its bytes fit the transmit buffer, else it waits
// until the buffer has drained to half (at most the write time-out, then it reports what it
// took); the peer's answer starts arriving when the frame that caused it has left the
// adapter; the chip hands what arrived to the host in packets, one as soon as
// kPacketPayload characters have come, else whatever came when its latency timer expires
// (it expires every kShippedLatencyTimerMs since the last packet, empty or not, until
// FT_SetLatencyTimer sets another period); FT_Read returns when the wanted count has come
// to the host or the read time-out has passed, with what came by then.
enum class Clock {
    Virtual,   // time only moves when the line or a time-out would spend it: nothing sleeps
    RealTime,  // the line is paced in real time at the configured baud rate
};

// One device: its listing, its USB port, its line and the emulated boot loader behind it,
// and when it is plugged in. Devices are numbered by their place in the list they were
// given in (setDevices, then plug), whether they are listed at the moment or not: that
// number is what nowMs, writtenFrames and unplug take, not the driver's listing index.
struct Device {
    std::string description = "Zelkoran PortLink";
    std::string serialNumber;     // "" gives "SIM000n" (n = number + 1)
    std::string port;             // its USB port path ("1-2.4", see link/Location.h); "" gives
                                  // defaultPort(number)
    BootLoaderFaults faults;      // its own emulated boot loader, fault-free by default
    int unplugAtWrite = 0;        // from its nth write (counted per device) it is gone; 0 never
    // On the plug clock: listed from plugAtMs on, and gone (listing and open handle) from
    // unplugAtMs on. Several devices on one port one after another are modules swapped.
    int64_t plugAtMs = 0;
    int64_t unplugAtMs = kNever;

    static constexpr int64_t kNever = INT64_MAX;
};

// The port of the nth device (from 0) that names none: bus 1 + n / 15, port n % 15 + 1
// ("1-1" to "1-15", then "2-1"...), so that every default port has a location id.
std::string defaultPort(std::size_t number);

// Back to the state a test starts from: virtual clock, one device "Zelkoran PortLink"
// (serial number "SIM0001") with a fault-free emulated boot loader attached, no faults,
// no handles (open ones are forgotten and handle numbers start again at h1), empty
// record with recording on, time 0, 9600 baud and time-outs of kDefaultTimeoutMs until
// the driver calls set them.
void reset();

// Read and write time-out before FT_SetTimeouts.
inline constexpr uint32_t kDefaultTimeoutMs = 1000;
// Each device's transmit buffer: a write that does not fit waits for the line to drain it to half.
inline constexpr std::size_t kTransmitBufferSize = 256;
// The chip's latency timer before FT_SetLatencyTimer, and the characters a USB packet carries.
inline constexpr uint32_t kShippedLatencyTimerMs = 16;
inline constexpr std::size_t kPacketPayload = 62;

// What the library does when it is loaded, again: reset() with recording off, then
//   T728K_SIM_DEVICES  the devices, comma-separated, each "description[:serial][:option...]"
//                      with the options "fault=NAME" (see faultsFromNames; may repeat),
//                      "unplug-at-write=N", "port=PATH" (e.g. "port=1-2.4"), "plug-at=SECONDS"
//                      and "unplug-at=SECONDS" (on the plug clock, which here runs in real
//                      time from now on the real-time clock; fractions allowed); empty for
//                      none. Unset: one device "Zelkoran PortLink", serial "SIM0001", port "1-1".
//                      Several entries may name one port when their times do not overlap.
//   T728K_SIM_CLOCK    "virtual" or "realtime" (the default), for every device,
//   T728K_SIM_FAULT    a comma-separated list of boot-loader fault names for every device
//                      that names no fault of its own,
//   T728K_SIM_LOG      a file to which every call's describe() line, and after each accepted
//                      write a line "> " with the written bytes (\xNN for others than printable
//                      ASCII, \\ for a backslash), are appended and flushed as they happen;
//                      recording is on with a log. Each call's lines are written whole and
//                      together, so a write's "> " line follows its own call line.
// An unknown clock name is reported on stderr and gives "realtime"; a fault list with an
// unknown name is reported on stderr and gives fault-free boot loaders. A device list the
// library cannot take (devicesFromText's reasons, with the entry) attaches no device and
// is returned: at load, the library says it on stderr and ends the process with status 2,
// so that nothing is flashed on devices other than those asked for.
std::optional<std::string> configureFromEnvironment();

// Replaces the attached devices: the old ones are gone as if unplugged.
void setDevices(const std::vector<Device>& devices);
// Gives the attached devices these descriptions, device 0 first: the devices that stay
// keep their line, boot loader and faults; added ones are fault-free.
void setDevices(std::vector<std::string> descriptions);
// The same for a braced list: {"A", "B"} would otherwise also match the iterator-pair
// constructor of std::vector<Device>.
void setDevices(std::initializer_list<std::string> descriptions);

// ---- Plugging and unplugging ----
// The plug clock decides when devices with plug and unplug times come and go. On the
// virtual clock it stands still until advancePlugClock moves it (the lines' own clocks do
// not move it); on the real-time clock it runs from reset (from the configuration, for the
// environment) and advancePlugClock waits that long. It starts at 0.
void advancePlugClock(int64_t ms);
int64_t plugClockMs();
// Adds a device after the others and returns its number; with the default times it is
// listed at once, after the devices listed already.
std::size_t plug(const Device& device);
// Device `number` is gone now, as a USB device that is unplugged (see unplugAtWrite).
void unplug(std::size_t number);

// Calls and writes are counted from 1 since reset: FT_ListDevices and FT_Open across
// the whole adapter, every other operation on the device of the handle it names. The
// functions below act on device 0.

// The nth call of `op` fails with `status`. A failing call writes none of its outputs:
// a failing read leaves the caller's count untouched, a failing write takes nothing, a
// failing open leaves the handle variable alone.
void failCall(Op op, int nth, FT_STATUS status);
// The nth write reports success but takes only `accepted` bytes.
void shortWrite(int nth, uint32_t accepted);
// From the nth write on the device is gone, as a USB device that is unplugged: every
// operation on its open handle fails with FtIoError (FT_Close still releases the handle),
// it is no longer listed or opened, and the devices after it move up one index.
void unplugAtWrite(int nth);

// The device on the far side of device 0's line; null leaves the line silent. A peer runs
// under its device's lock: from it, call only nowMs, calls and writtenFrames.
void setPeer(std::shared_ptr<Peer> peer);
// Attaches a fresh boot loader with these faults as device 0's peer and returns it.
std::shared_ptr<BootLoader> attachBootLoader(BootLoaderFaults faults = {});
// Bytes waiting to be read on device 0, as if the device had sent them already and the
// chip had passed them on.
void queueInput(std::string_view bytes);

// The clock of every device, attached now or later.
void setClock(Clock clock);
// Milliseconds since reset (or since the device was added) on a device's line clock,
// virtual or real; each device's line keeps its own time, so runs on different
// devices never move each other's clock.
int64_t nowMs(std::size_t device = 0);

// The call record and the written frames, kept only while on: bookkeeping a long run
// on the virtual clock would otherwise pay for on every byte.
void setRecording(bool on);
// Every call of every device since reset (while recording), in the order they ended.
const std::vector<Call>& calls();
// The bytes of every write a device took (while recording), one string per write that took any.
std::vector<std::string> writtenFrames(std::size_t device = 0);
// Handles issued and not yet closed.
std::size_t openHandleCount();

}  // namespace sim
