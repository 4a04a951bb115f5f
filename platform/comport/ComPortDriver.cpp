// The driver functions over Windows' COM ports. Device n is the nth port of the
// current listing (ComPortListing.h). A count, FT_Open and FT_OpenEx walk SetupAPI
// afresh, so a port plugged in since shows; the other listings that follow a count
// take its walk while it is young. A handle is a number looked up in the table of
// open lines, never dereferenced (platform/portdriver/HandleTable.h).
#include "link/UsbDriver.h"
#include "platform/comport/ComLine.h"
#include "platform/comport/ComPortListing.h"
#include "platform/portdriver/HandleTable.h"
#include "platform/portdriver/ListingAnswers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace comport {
namespace {

portdriver::HandleTable<ComLine> openLines;

FT_STATUS openPort(const ComPort* listed, FT_HANDLE* handle)
{
    if (!listed)
        return FtDeviceNotFound;
    std::unique_ptr<ComLine> line = ComLine::open(listed->name);
    if (!line)
        return FtDeviceNotOpened;
    *handle = openLines.add(std::move(line));
    return FtOk;
}

}  // namespace
}  // namespace comport

using namespace comport;

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags)
{
    return portdriver::listDevices(listing(), pArg1, pArg2, Flags);
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    if (!pHandle)
        return FtInvalidArgument;
    const std::vector<ComPort> ports = listing().portsAfresh();
    const bool listed = deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < ports.size();
    return openPort(listed ? &ports[static_cast<std::size_t>(deviceNumber)] : nullptr, pHandle);
}

FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle)
{
    if (!pArg1 || !pHandle)
        return FtInvalidArgument;
    const std::function<bool(const ComPort&)> matches = portdriver::askedForByOpenEx<ComPort>(pArg1, Flags);
    if (!matches)
        return FtNotSupported;
    // Afresh: the port a young walk found may have gone since, and its name come to another adapter.
    const std::vector<ComPort> ports = listing().portsAfresh();
    const auto found = std::ranges::find_if(ports, matches);
    return openPort(found == ports.end() ? nullptr : &*found, pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    return openLines.remove(ftHandle) ? FtOk : FtInvalidHandle;
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return openLines.on(ftHandle, [&](ComLine& line) -> FT_STATUS {
        if (!lpdwBytesReturned || (!lpBuffer && dwBytesToRead > 0))
            return FtInvalidArgument;
        return line.read({static_cast<std::byte*>(lpBuffer), dwBytesToRead}, *lpdwBytesReturned);
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    return openLines.on(ftHandle, [&](ComLine& line) -> FT_STATUS {
        if (!lpdwBytesWritten || (!lpBuffer && dwBytesToWrite > 0))
            return FtInvalidArgument;
        return line.write({static_cast<const std::byte*>(lpBuffer), dwBytesToWrite}, *lpdwBytesWritten);
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return openLines.on(ftHandle, [](ComLine& line) { return line.discardBuffers(); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return openLines.on(ftHandle, [=](ComLine& line) { return line.setBaudRate(BaudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return openLines.on(ftHandle, [=](ComLine& line) { return line.setDataCharacteristics(WordLength, StopBits, Parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return openLines.on(ftHandle, [=](ComLine& line) { return line.setFlowControl(FlowControl, XonChar, XoffChar); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return openLines.on(ftHandle, [=](ComLine& line) {
        return line.setTimeouts(std::chrono::milliseconds(ReadTimeout), std::chrono::milliseconds(WriteTimeout));
    });
}
