// The functions beyond the ten alone: a library in the process beside a driver that
// lacks them, whose devices they do not know.
#include "link/UsbDriver.h"

FT_STATUS FT_OpenEx(void*, uint32_t, FT_HANDLE*) { return FtDeviceNotFound; }
FT_STATUS FT_SetLatencyTimer(FT_HANDLE, uint8_t) { return FtInvalidHandle; }
