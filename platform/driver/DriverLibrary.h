// The driver library a program runs on: the one chosen by name or path, or the
// system's default, loaded at run time into the core's table (link/DriverTable.h).
#pragma once

#include "link/DriverTable.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct DriverLibrary {
    DriverTable table;
    std::string name;            // "serial", "sim", "d2xx", or the library's file name
    std::filesystem::path path;  // where it was loaded from
};

// `choice`: a known name (serial, sim, d2xx), a library's path, or empty for the default.
// A library that cannot be loaded, or lacks one of the ten functions, gives the one-line reason.
std::variant<DriverLibrary, std::string> loadDriverLibrary(const std::string& choice);

// "driver: serial (/usr/lib/x86_64-linux-gnu/t728k-upl/libusbdriver_serial.so)"
std::string driverLine(const DriverLibrary& library);

// The help of a program's --driver option, which installDriver() takes.
inline constexpr const char* DriverOptionHelp =
    "the driver library: serial, sim, d2xx or a library's path (default: $T728K_DRIVER, else the serial driver)";

// How a program tells its user why the driver cannot be used: the one-line reason.
using DriverProblemTeller = std::function<void(const std::string& reason)>;

// Loads the driver chosen with the option (`option`), else with T728K_DRIVER, else the default,
// and installs it for the core. Nothing when it cannot: `tell` was given the reason, and the
// program ends with its usage status before any listing.
std::optional<DriverLibrary> installDriver(const std::optional<std::string>& option, const DriverProblemTeller& tell);

// Tells on standard error as "<program>: <reason>".
DriverProblemTeller tellingOnStandardError(std::string_view program);

// As above, telling on standard error.
std::optional<DriverLibrary> installDriver(std::string_view program, const std::optional<std::string>& option = {});
