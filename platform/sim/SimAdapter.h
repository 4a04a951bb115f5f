// Control of the simulated adapter: the devices it lists, the faults it
// injects, the device on the far side of the line, its clock and its record
// of every driver call. Tests link against the simulated driver library and
// use this; the application itself only sees the ten driver functions.
#pragma once

#include "link/UsbDriver.h"
#include "platform/sim/Peer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Op { ListDevices, Open, Close, Read, Write, ResetDevice, SetBaudRate, SetDataCharacteristics, SetFlowControl, SetTimeouts };

// One driver call as the adapter saw it.
struct Call {
    Op op;
    FT_HANDLE handle = nullptr;      // the handle passed (Open: the handle issued, or null)
    std::vector<uint64_t> args;      // the other arguments by value, in order (pointers left out)
    FT_STATUS status = FtOk;         // what the call returned
    uint32_t transferred = 0;        // Read, Write: the count reported back (0 when the call failed)
};

// "FT_SetBaudRate(h1, 19200) = 0", "FT_Open(0) = 0 -> h1", "FT_Read(h1, 6) = 0 -> 6":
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
// for room (at most the write time-out, then it reports what it took); the peer's answer
// starts arriving when the frame that caused it has left the adapter; FT_Read returns when
// the wanted count has arrived or the read time-out has passed, with what arrived by then.
enum class Clock {
    Virtual,   // time only moves when the line or a time-out would spend it: nothing sleeps
    RealTime,  // the line is paced in real time at the configured baud rate
};

// Back to the state a test starts from: virtual clock, one device "Zelkoran PortLink"
// with a fault-free emulated boot loader attached, no faults, no handles (open ones are
// forgotten and handle numbers start again at h1), empty record, time 0, 9600 baud and
// time-outs of kDefaultTimeoutMs until the driver calls set them.
void reset();

// Read and write time-out before FT_SetTimeouts.
inline constexpr uint32_t kDefaultTimeoutMs = 1000;
// The adapter's transmit buffer: a write that does not fit waits for the line to drain.
inline constexpr std::size_t kTransmitBufferSize = 256;

// What the library does when it is loaded, again: reset(), then
//   T728K_SIM_CLOCK  "virtual" or "realtime" (the default),
//   T728K_SIM_FAULT  a comma-separated list of boot-loader fault names (see faultsFromNames),
//   T728K_SIM_LOG    a file to which every call's describe() line, and after each accepted
//                    write a line "> " with the written bytes (\xNN for others than printable
//                    ASCII, \\ for a backslash), are appended and flushed as they happen.
// An unknown clock name is reported on stderr and gives "realtime"; a fault list with an
// unknown name is reported on stderr and gives a fault-free boot loader.
void configureFromEnvironment();

// The attached devices, by description; device 0 first.
void setDevices(std::vector<std::string> descriptions);

// The nth call (counted from 1 since reset) of `op` fails with `status`. A failing call
// writes none of its outputs: a failing read leaves the caller's count untouched, a failing
// write takes nothing, a failing open leaves the handle variable alone.
void failCall(Op op, int nth, FT_STATUS status);
// The nth write reports success but takes only `accepted` bytes.
void shortWrite(int nth, uint32_t accepted);
// From the nth write on the adapter is gone: every operation on an open handle fails with
// FtIoError (FT_Close still releases the handle), and no device is listed or opened.
void unplugAtWrite(int nth);

// The device on the far side; null leaves the line silent.
void setPeer(std::shared_ptr<Peer> peer);
// Bytes waiting to be read, as if the device had sent them already.
void queueInput(std::string_view bytes);

void setClock(Clock clock);
// Milliseconds since reset on the current clock (virtual or real).
int64_t nowMs();

// Every call since reset, in order.
const std::vector<Call>& calls();
// The bytes of every write the adapter took, one string per write that took any.
std::vector<std::string> writtenFrames();
// Handles issued and not yet closed.
std::size_t openHandleCount();

}  // namespace sim
