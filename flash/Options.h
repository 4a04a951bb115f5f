// What the command line asks for.
#pragma once

#include "releases/LineImage.h"
#include "runs/PortPatterns.h"
#include "station/ScanOptions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct Options {
    bool list = false;                 // list the attached adapters instead of flashing
    std::optional<int> device;         // the listing index chosen with --device
    std::vector<std::string> serials;  // the serial numbers chosen with --serial, each once
    bool all = false;                  // every attached adapter of an accepted description
    bool watch = false;                // a station: each module flashed as it is plugged in, until interrupted
    PortPatterns ports;                // --ports or T728K_STATION_PORTS, with --all and --watch: the USB ports owned
    std::string image;                 // the image file's path
    // --line or T728K_LINE: the production line whose release is flashed, with the image
    // named on the command line, and --unreleased
    std::optional<LineChoice> line;
    std::optional<std::string> log;    // the file that gets one JSON line per run
    std::optional<std::string> db;     // --db or T728K_DB: the database that gets every run too
    bool json = false;                 // results as JSON lines
    bool quiet = false;                // no progress display
    std::optional<std::string> driver; // --driver: the driver library's name or path, before T728K_DRIVER
    ScanChoice scans;                  // with --watch: --scan, --serial-pattern, --scanner
};

// Help, version or a usage error: what to print, where, and the exit status.
struct EarlyExit {
    std::string text;  // ends with a line end
    bool toStandardError = false;
    int status = 0;
};

std::variant<Options, EarlyExit> parseCommandLine(int argc, const char* const* argv);
