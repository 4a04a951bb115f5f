// A serial label scanner's line (USB CDC, or a COM port): opened for this process alone,
// under the locks an adapter's line takes, raw 8N1 at the speed asked, and read a piece at
// a time. ScannerLinePosix.cpp, ScannerLineWindows.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class ScannerLine {
public:
    // The open line, or why it cannot be opened ("/dev/ttyACM0 is in use by process 42 (minicom)").
    static std::variant<std::unique_ptr<ScannerLine>, std::string> open(const std::string& port, int baud);

    ~ScannerLine();
    ScannerLine(const ScannerLine&) = delete;
    ScannerLine& operator=(const ScannerLine&) = delete;

    // What came within `wait` ("" for nothing); none once the line has gone, as when the
    // scanner is unplugged.
    std::optional<std::string> read(std::chrono::milliseconds wait);

private:
    struct System;
    explicit ScannerLine(std::unique_ptr<System> system);
    std::unique_ptr<System> system;
};
