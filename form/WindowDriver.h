// The driver library the main window runs on, the same on every system.
#pragma once

#include "platform/driver/DriverLibrary.h"

#include <optional>
#include <string>
#include <vector>

// What the window's arguments say of the driver: the library chosen with
// `--driver NAME|PATH` or `--driver=NAME|PATH` (the last one given wins), or the
// reason they cannot be used. Every other argument is left alone: the window reads none.
struct DriverArgument {
    std::optional<std::string> choice;
    std::optional<std::string> problem;
};
DriverArgument ReadDriverArgument(const std::vector<std::string>& arguments);

// Installs the driver the arguments (the program's name first) choose, else
// T728K_DRIVER's, else the system's default. False when none can be used: `tell`
// was given the reason, and the window is not to open.
bool InstallWindowDriver(int argc, char** argv, const DriverProblemTeller& tell);
