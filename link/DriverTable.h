// The driver's functions as the core calls them: a table filled once at start from
// the driver library the program loaded (platform/driver), so that the core itself
// names no driver library and the choice of one is made at run time.
#pragma once

#include "link/UsbDriver.h"

struct DriverTable {
    decltype(&::FT_ListDevices) FT_ListDevices = nullptr;
    decltype(&::FT_Open) FT_Open = nullptr;
    decltype(&::FT_Close) FT_Close = nullptr;
    decltype(&::FT_Read) FT_Read = nullptr;
    decltype(&::FT_Write) FT_Write = nullptr;
    decltype(&::FT_ResetDevice) FT_ResetDevice = nullptr;
    decltype(&::FT_SetBaudRate) FT_SetBaudRate = nullptr;
    decltype(&::FT_SetDataCharacteristics) FT_SetDataCharacteristics = nullptr;
    decltype(&::FT_SetFlowControl) FT_SetFlowControl = nullptr;
    decltype(&::FT_SetTimeouts) FT_SetTimeouts = nullptr;
    // Optional: null when the library lacks them, or has them only from another library than FT_Open's.
    decltype(&::FT_OpenEx) FT_OpenEx = nullptr;
    decltype(&::FT_SetLatencyTimer) FT_SetLatencyTimer = nullptr;
};

// Installs the driver for every link and listing; once at start, before the first of them.
void useDriver(const DriverTable& table);
const DriverTable& usbDriver();
