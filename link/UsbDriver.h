/* The ten operations of the USB-serial adapter driver, as C functions.
 *
 * The application resolves them through the dynamic linker from a separate
 * shared library (the serial driver by default); any library defining the
 * same functions can take its place with LD_PRELOAD. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void*    FT_HANDLE;
typedef uint32_t FT_STATUS;          /* 0 is success */

/* Status values the driver libraries of this project return. */
enum {
    FtOk = 0,
    FtInvalidHandle = 1,
    FtDeviceNotFound = 2,
    FtDeviceNotOpened = 3,
    FtIoError = 4,
    FtInvalidArgument = 5,
    FtNotSupported = 6
};

/* FT_ListDevices flags: every device, reported by its description. pArg1 is a
 * null-terminated array of pointers to description buffers, pArg2 points to a
 * 32-bit device count. */
#define FT_LIST_BY_DESCRIPTION_ALL 0x20000002u
#define FT_DESCRIPTION_SIZE 64

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags);
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned);
FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten);
FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle);
FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar);
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout);

#ifdef __cplusplus
}
#endif
