/* The ten operations of the USB-serial adapter driver, as C functions.
 *
 * Each program loads them at run time from a separate shared library (the serial
 * driver by default, or the one chosen with T728K_DRIVER) into the core's table
 * (link/DriverTable.h); any library defining the same functions can take the
 * default's place with LD_PRELOAD.
 *
 * Calls on different handles may run at the same time on different threads;
 * a call on one handle never waits for another handle's line. */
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

/* FT_ListDevices flags.
 *
 * FT_LIST_NUMBER_ONLY: pArg1 points to a 32-bit count that receives the number
 *   of attached devices; pArg2 is not used.
 * FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION (or FT_OPEN_BY_SERIAL_NUMBER): pArg1 is
 *   an array of pointers to FT_DESCRIPTION_SIZE-byte buffers, pArg2 points to a
 *   32-bit count that receives the number of devices. Buffer n receives the
 *   zero-terminated description (serial number) of device n. The libraries of
 *   this project stop at a null pointer in the array; a vendor library writes
 *   one buffer per attached device whatever the array holds, so a caller gives
 *   it a slot for every device.
 * FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION (or FT_OPEN_BY_SERIAL_NUMBER): pArg1
 *   is the device index cast to a pointer, pArg2 an FT_DESCRIPTION_SIZE-byte
 *   buffer that receives that one device's zero-terminated text.
 * FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION: pArg1 is the device index cast to a
 *   pointer, pArg2 points to a 32-bit value that receives the device's location
 *   id: its physical USB port, one hex digit a level, the bus first (bus 1, hub
 *   port 2, port 4 gives 0x124). It stays the same across replugs on that port.
 *   A device without a location id (see link/Location.h) is refused with
 *   FtNotSupported. Optional: a driver may refuse the flag. */
#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_LIST_ALL 0x20000000u
#define FT_OPEN_BY_SERIAL_NUMBER 0x00000001u
#define FT_OPEN_BY_DESCRIPTION 0x00000002u
#define FT_OPEN_BY_LOCATION 0x00000004u
#define FT_LIST_BY_DESCRIPTION_ALL (FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION)
#define FT_LIST_BY_SERIAL_NUMBER_ALL (FT_LIST_ALL | FT_OPEN_BY_SERIAL_NUMBER)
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

/* Beyond the ten, and optional: a driver library may lack it, so callers find it
 * at run time and fall back to listing and FT_Open by index.
 * Opens the device whose location id (pArg1 is the id cast to a pointer, with
 * FT_OPEN_BY_LOCATION) or serial number (pArg1 is a zero-terminated string, with
 * FT_OPEN_BY_SERIAL_NUMBER) matches, wherever it sits in the listing. */
FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle);

/* Beyond the ten, and optional as FT_OpenEx is.
 * Sets the chip's latency timer, in milliseconds: how long the chip holds received
 * bytes that do not fill a USB packet before it sends them to the host (16 as
 * shipped). A short reply waits that long unless set lower. */
FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency);

#ifdef __cplusplus
}
#endif
