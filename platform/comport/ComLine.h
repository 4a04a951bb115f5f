// One open COM port: exclusive, raw, and every read and write bounded by its
// time-out. Operations answer with the driver's status values; any failure of the
// line itself (the adapter unplugged) is FtIoError at once.
#pragma once

#include "link/UsbDriver.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace comport {

class ComLine {
public:
    // Null when the port cannot be opened, another program holds it, or it is no
    // serial port. Opens at 19200 baud, 8 data bits, no parity, one stop bit, no
    // flow control; reads and writes do not wait until time-outs are set.
    static std::unique_ptr<ComLine> open(const std::string& name);
    ~ComLine();
    ComLine(const ComLine&) = delete;
    ComLine& operator=(const ComLine&) = delete;

    // Discards what is waiting in both directions.
    FT_STATUS discardBuffers();
    FT_STATUS setBaudRate(uint32_t baudRate);
    FT_STATUS setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);
    FT_STATUS setFlowControl(uint16_t mode, uint8_t xonChar, uint8_t xoffChar);
    FT_STATUS setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);

    // Returns once `buffer` is full or the read time-out has passed; `received` counts what came.
    FT_STATUS read(std::span<std::byte> buffer, uint32_t& received);
    // Returns once all of `bytes` went out or the write time-out has passed; `sent` counts them.
    FT_STATUS write(std::span<const std::byte> bytes, uint32_t& sent);

private:
    using Handle = void*;  // the system's HANDLE, opened for overlapped I/O
    explicit ComLine(Handle line) : line(line) {}

    const Handle line;
};

}  // namespace comport
