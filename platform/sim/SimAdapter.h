// Control of the simulated adapter: the devices it lists, the faults it
// injects, the device on the far side of the line, its clock and its record
// of every driver call. Tests link against the simulated driver library and
// use this; the application itself only sees the ten driver functions.
#pragma once

#include "link/UsbDriver.h"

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
};

// "FT_SetBaudRate(h1, 19200) = 0": for test messages and the call log.
std::string describe(const Call& call);

// The device on the far side of the line.
class Peer {
public:
    virtual ~Peer() = default;
    // The adapter put these bytes (one write) on the line; append the device's answer to `reply`.
    virtual void received(std::string_view bytes, std::string& reply) = 0;
    // A read is about to wait for input; a device that keeps talking appends more here.
    virtual void idle(std::string& reply) { (void)reply; }
};

// A peer that answers the nth write (counted from 1) with the nth reply; "" answers nothing.
class ScriptedPeer : public Peer {
public:
    explicit ScriptedPeer(std::vector<std::string> replies) : replies(std::move(replies)) {}
    void received(std::string_view bytes, std::string& reply) override;

private:
    std::vector<std::string> replies;
    std::size_t next = 0;
};

enum class Clock {
    Virtual,   // time only moves when the line or a time-out would spend it: nothing sleeps
    RealTime,  // the line is paced in real time at the configured baud rate
};

// Back to the state a test starts from: virtual clock, one device "Zelkoran PortLink"
// with a fault-free emulated boot loader attached, no faults, no handles, empty record.
void reset();

// The attached devices, by description; device 0 first.
void setDevices(std::vector<std::string> descriptions);

// The nth call (counted from 1 since reset) of `op` fails with `status`. A failing read
// leaves the caller's count untouched; a failing write takes nothing.
void failCall(Op op, int nth, FT_STATUS status);
// The nth write reports success but takes only `accepted` bytes.
void shortWrite(int nth, uint32_t accepted);
// From the nth write on the adapter is gone: every operation on an open handle fails.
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
// The bytes of every write the adapter took, one string per write.
std::vector<std::string> writtenFrames();
// Handles issued and not yet closed.
std::size_t openHandleCount();

}  // namespace sim
