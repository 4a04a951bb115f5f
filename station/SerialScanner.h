// Scans from a serial label scanner, on a thread of their own: cut and handed to the
// station as they come. A scanner unplugged is said once, and taken again when it is back.
#pragma once

#include "platform/scanner/ScannerLine.h"
#include "station/Station.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <variant>

class SerialScanner {
public:
    // Reading the scanner `scans` names (none where it names none), or why its port cannot
    // be used: said at the start, before any run.
    static std::variant<std::unique_ptr<SerialScanner>, std::string> open(Station& station, const ScanChoice& scans);
    // Stops reading within a moment and releases the port.
    ~SerialScanner();
    SerialScanner(const SerialScanner&) = delete;
    SerialScanner& operator=(const SerialScanner&) = delete;

private:
    SerialScanner(Station& station, std::string port, int baud, std::unique_ptr<ScannerLine> line);
    void read();

    Station& station;
    const std::string port;
    const int baud;
    std::unique_ptr<ScannerLine> line;  // none while the scanner is gone
    std::atomic<bool> stop{false};
    std::thread thread;
};
