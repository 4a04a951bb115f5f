// A library with every driver function but FT_Read: not a driver library.
#include "link/UsbDriver.h"

// Nothing here looks at its arguments: a call returns FtNotSupported and leaves the handle or byte
// count it was given a pointer to unset. DriverChoiceTest.cpp expects the library to be refused
// for the name it lacks.
FT_STATUS FT_ListDevices(void*, void*, uint32_t) { return FtNotSupported; }
FT_STATUS FT_Open(int, FT_HANDLE*) { return FtNotSupported; }
FT_STATUS FT_Close(FT_HANDLE) { return FtNotSupported; }
FT_STATUS FT_Write(FT_HANDLE, void*, uint32_t, uint32_t*) { return FtNotSupported; }
FT_STATUS FT_ResetDevice(FT_HANDLE) { return FtNotSupported; }
FT_STATUS FT_SetBaudRate(FT_HANDLE, uint32_t) { return FtNotSupported; }
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) { return FtNotSupported; }
FT_STATUS FT_SetFlowControl(FT_HANDLE, uint16_t, uint8_t, uint8_t) { return FtNotSupported; }
FT_STATUS FT_SetTimeouts(FT_HANDLE, uint32_t, uint32_t) { return FtNotSupported; }
