// One open serial port: exclusive (under the locks other serial programs honour),
// raw, and every read and write bounded by its time-out. Operations answer with
// the driver's status values.
#pragma once

#include "link/UsbDriver.h"
#include "platform/lock/LineLock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace serialdriver {

// Owns a file descriptor: closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

private:
    int fd;
};

class SerialPort {
public:
    // Null when the node cannot be opened or another open holds it (ours or anyone's).
    static std::unique_ptr<SerialPort> open(const std::string& node);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Discards what is waiting in both directions.
    FT_STATUS discardBuffers();
    FT_STATUS setBaudRate(uint32_t baudRate);
    FT_STATUS setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);
    FT_STATUS setFlowControl(uint16_t mode, uint8_t xonChar, uint8_t xoffChar);
    void setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);

    // Returns once `buffer` is full or the read time-out has passed; `received` counts what came.
    FT_STATUS read(std::span<std::byte> buffer, uint32_t& received);
    // Returns once all of `bytes` went out or the write time-out has passed; `sent` counts them.
    FT_STATUS write(std::span<const std::byte> bytes, uint32_t& sent);

private:
    SerialPort(LockFile lockFile, FileDescriptor line) : lockFile(std::move(lockFile)), line(std::move(line)) {}

    const LockFile lockFile;  // goes after the line: nobody takes the line while we still have it open
    const FileDescriptor line;
    std::optional<int> savedSerialFlags;  // set when the driver accepted the low-latency request
    // Until set otherwise, reads and writes never wait: they take what is there at once.
    std::chrono::milliseconds readTimeout{0};
    std::chrono::milliseconds writeTimeout{0};
    // Of one character at the line's settings; 0 where its speed is none of the standard ones.
    std::chrono::steady_clock::duration characterTime{};
};

}  // namespace serialdriver
