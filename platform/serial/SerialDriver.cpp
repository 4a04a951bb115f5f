// The driver functions over Linux's serial ports. Device n is the nth port of the
// current listing (SerialListing.h). A count and FT_Open walk afresh, so a port
// plugged in since shows; the calls that follow a count within one listing (the
// other listings, FT_OpenEx) take its walk while it is young. FT_OpenEx finds its
// port by location or serial number in such a listing and asks udev about that one
// port before it opens it: an adapter gone or swapped since the walk sends it to a
// fresh walk, never to another line. A handle is a number looked up in the table
// of open ports, never dereferenced (platform/portdriver/HandleTable.h). Until
// FT_SetTimeouts, reads and writes do not wait: they take what the line has at once.
#include "link/UsbDriver.h"
#include "platform/portdriver/HandleTable.h"
#include "platform/portdriver/ListingAnswers.h"
#include "platform/serial/SerialListing.h"
#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

namespace serialdriver {
namespace {

portdriver::HandleTable<SerialPort> openPorts;
// One open at a time, so two of ours cannot both find the same line free.
std::mutex openingMutex;

FT_STATUS openPort(const Port* listed, FT_HANDLE* handle)
{
    if (!listed)
        return FtDeviceNotFound;
    std::lock_guard lock(openingMutex);
    std::unique_ptr<SerialPort> port = SerialPort::open(listed->node);
    if (!port)
        return FtDeviceNotOpened;
    *handle = openPorts.add(std::move(port));
    return FtOk;
}

}  // namespace
}  // namespace serialdriver

using namespace serialdriver;

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags)
{
    return portdriver::listDevices(listing(), pArg1, pArg2, Flags);
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    if (!pHandle)
        return FtInvalidArgument;
    const std::vector<Port> ports = listing().portsAfresh();
    const bool listed = deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < ports.size();
    return openPort(listed ? &ports[static_cast<std::size_t>(deviceNumber)] : nullptr, pHandle);
}

FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle)
{
    if (!pArg1 || !pHandle)
        return FtInvalidArgument;
    const std::function<bool(const Port&)> matches = portdriver::askedForByOpenEx<Port>(pArg1, Flags);
    if (!matches)
        return FtNotSupported;
    const std::shared_ptr<const Listing::Walk> young = listing().youngWalk();
    std::vector<Port> ports = listing().ports(*young);
    auto found = std::ranges::find_if(ports, matches);
    // Named ports are read afresh; only an adapter of a walk may be gone or swapped since.
    const bool adapterOfTheWalk = found != ports.end() && found - ports.begin() < std::ssize(young->adapters);
    if (found == ports.end() || (adapterOfTheWalk && !stillThere(*found))) {
        ports = listing().portsAfresh();
        found = std::ranges::find_if(ports, matches);
    }
    return openPort(found == ports.end() ? nullptr : &*found, pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    return openPorts.remove(ftHandle) ? FtOk : FtInvalidHandle;
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return openPorts.on(ftHandle, [&](SerialPort& port) -> FT_STATUS {
        if (!lpdwBytesReturned || (!lpBuffer && dwBytesToRead > 0))
            return FtInvalidArgument;
        return port.read({static_cast<std::byte*>(lpBuffer), dwBytesToRead}, *lpdwBytesReturned);
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    return openPorts.on(ftHandle, [&](SerialPort& port) -> FT_STATUS {
        if (!lpdwBytesWritten || (!lpBuffer && dwBytesToWrite > 0))
            return FtInvalidArgument;
        return port.write({static_cast<const std::byte*>(lpBuffer), dwBytesToWrite}, *lpdwBytesWritten);
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return openPorts.on(ftHandle, [](SerialPort& port) -> FT_STATUS { return port.discardBuffers(); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return openPorts.on(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setBaudRate(BaudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return openPorts.on(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setDataCharacteristics(WordLength, StopBits, Parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return openPorts.on(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setFlowControl(FlowControl, XonChar, XoffChar); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return openPorts.on(ftHandle, [=](SerialPort& port) -> FT_STATUS {
        port.setTimeouts(std::chrono::milliseconds(ReadTimeout), std::chrono::milliseconds(WriteTimeout));
        return FtOk;
    });
}
