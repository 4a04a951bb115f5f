// What the station's command line asks for.
#pragma once

#include "releases/LineImage.h"
#include "runs/PortPatterns.h"
#include "station/ScanOptions.h"

#include <optional>
#include <string>
#include <variant>

struct StationOptions {
    std::string image;               // the image file's path, read once at the start (without a line)
    std::optional<std::string> log;  // the file that gets one JSON line per run
    std::optional<std::string> db;   // --db or T728K_DB: the database that gets every run too
    PortPatterns ports;              // --ports or T728K_STATION_PORTS: the USB ports the station owns
    std::optional<std::string> driver;  // --driver: a driver's name or a library's path, over T728K_DRIVER
    // --line or T728K_LINE: the production line whose releases the station flashes, with
    // the image named on the command line, and --unreleased
    std::optional<LineChoice> line;
    ScanChoice scans;  // --scan, --serial-pattern, --scanner
};

// The station's exit statuses, as its help and man page list them.
enum StationExit : int {
    StationClosed = 0,     // the operator closed the window; every run stopped, every adapter released
    StationBroken = 1,     // an unforeseen error, told on standard error
    StationUsage = 2,      // bad command line, image, log file or database: nothing was sent
};

// Help, version or a usage error: what to print, where, and the exit status.
struct StationEarlyExit {
    std::string text;  // ends with a line end
    bool toStandardError = false;
    int status = StationClosed;
};

std::variant<StationOptions, StationEarlyExit> parseStationCommandLine(int argc, const char* const* argv);
