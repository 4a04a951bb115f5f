// The driver functions over Windows' COM ports. Device n is the nth port of the
// current listing: the tool's adapters SetupAPI describes, then the ports named
// in the environment. A count, FT_Open and FT_OpenEx walk SetupAPI afresh, so a
// port plugged in since shows; the other listings that follow a count take its
// walk while it is young. A handle is a number issued once and never again, looked
// up in the table of open ports and never dereferenced: a null, stale or made-up
// handle is refused without touching memory.
#include "link/UsbDriver.h"
#include "platform/comport/ComLine.h"
#include "platform/comport/ComPort.h"
#include "platform/comport/SetupApiPorts.h"
#include "platform/widetext/WideText.h"
#include "platform/namedports/NamedPorts.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace comport {
namespace {

constexpr std::size_t maxListedLength = FT_DESCRIPTION_SIZE - 1;
constexpr uint32_t listedTextFlags = FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_SERIAL_NUMBER;

// Far longer than a listing's calls take, far shorter than unplugging one adapter and plugging in another.
constexpr auto walkLifetime = std::chrono::seconds{1};

using Clock = std::chrono::steady_clock;

// The adapters' ports found by one walk, and when.
struct Walk {
    std::vector<ComPort> adapters;
    Clock::time_point at;
};

std::mutex walkMutex;
std::shared_ptr<const Walk> lastWalk;  // guarded by walkMutex

std::shared_ptr<const Walk> walkAfresh()
{
    auto walk = std::make_shared<const Walk>(Walk{describedAdapterPorts(), Clock::now()});
    std::lock_guard lock(walkMutex);
    lastWalk = walk;
    return walk;
}

// The last walk while it is young, else a fresh one.
std::shared_ptr<const Walk> youngWalk()
{
    {
        std::lock_guard lock(walkMutex);
        if (lastWalk && Clock::now() - lastWalk->at < walkLifetime)
            return lastWalk;
    }
    return walkAfresh();
}

// Read from the process's own environment block at every listing, which a front
// end may set before it starts its threads (the C runtime's copy could be stale).
std::vector<ComPort> portsNamedInEnvironment()
{
    const std::wstring variable = widened(namedports::variable);
    const DWORD size = ::GetEnvironmentVariableW(variable.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring list(size, L'\0');
    list.resize(::GetEnvironmentVariableW(variable.c_str(), list.data(), size));
    return comPortsNamedIn(narrowed(list));
}

// The adapters of `walk`, then the ports the environment names now.
std::vector<ComPort> listPorts(const Walk& walk)
{
    std::vector<ComPort> ports = walk.adapters;
    std::ranges::move(portsNamedInEnvironment(), std::back_inserter(ports));
    return ports;
}

using ListedText = std::string ComPort::*;

// The text of a port that a listing with these flags asks for.
std::optional<ListedText> listedText(uint32_t flags)
{
    switch (flags & listedTextFlags) {
    case FT_OPEN_BY_DESCRIPTION: return &ComPort::description;
    case FT_OPEN_BY_SERIAL_NUMBER: return &ComPort::serialNumber;
    default: return std::nullopt;
    }
}

// Copies `text` into a slot of FT_DESCRIPTION_SIZE bytes, cut to fit and terminated.
void fillSlot(char* slot, const std::string& text)
{
    const std::size_t length = std::min(text.size(), maxListedLength);
    std::memcpy(slot, text.data(), length);
    slot[length] = '\0';
}

FT_STATUS listCount(uint32_t* count)
{
    if (!count)
        return FtInvalidArgument;
    *count = static_cast<uint32_t>(listPorts(*walkAfresh()).size());
    return FtOk;
}

FT_STATUS listAll(char* const* slots, uint32_t* count, ListedText text)
{
    if (!slots || !count)
        return FtInvalidArgument;
    const std::vector<ComPort> ports = listPorts(*youngWalk());
    // The slot list ends with a null pointer; ports beyond it are counted, not written.
    for (std::size_t i = 0; i < ports.size() && slots[i]; ++i)
        fillSlot(slots[i], ports[i].*text);
    *count = static_cast<uint32_t>(ports.size());
    return FtOk;
}

// A port without a location id (one named in the environment, or one whose USB port does not map) is refused.
FT_STATUS listLocation(std::uintptr_t index, uint32_t* location)
{
    if (!location)
        return FtInvalidArgument;
    const std::vector<ComPort> ports = listPorts(*youngWalk());
    if (index >= ports.size())
        return FtDeviceNotFound;
    if (!ports[index].location)
        return FtNotSupported;
    *location = *ports[index].location;
    return FtOk;
}

FT_STATUS listOne(std::uintptr_t index, char* slot, ListedText text)
{
    if (!slot)
        return FtInvalidArgument;
    const std::vector<ComPort> ports = listPorts(*youngWalk());
    if (index >= ports.size())
        return FtDeviceNotFound;
    fillSlot(slot, ports[index].*text);
    return FtOk;
}

// The open lines by handle. A caller keeps its line alive while it uses it, even
// if another thread closes the handle meanwhile.
class LineTable {
public:
    FT_HANDLE add(std::shared_ptr<ComLine> line)
    {
        std::lock_guard lock(mutex);
        lines.emplace(++lastHandle, std::move(line));
        return reinterpret_cast<FT_HANDLE>(lastHandle);
    }

    std::shared_ptr<ComLine> find(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        const auto found = lines.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == lines.end() ? nullptr : found->second;
    }

    std::shared_ptr<ComLine> remove(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        auto removed = lines.extract(reinterpret_cast<std::uintptr_t>(handle));
        return removed ? std::move(removed.mapped()) : nullptr;
    }

private:
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<ComLine>> lines;
    std::uintptr_t lastHandle = 0;  // 0 stays unissued: the null handle
};

LineTable openLines;

template <typename Operation>
FT_STATUS onLine(FT_HANDLE handle, Operation operation)
{
    const std::shared_ptr<ComLine> line = openLines.find(handle);
    if (!line)
        return FtInvalidHandle;
    return operation(*line);
}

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
    if (Flags == FT_LIST_NUMBER_ONLY)
        return listCount(static_cast<uint32_t*>(pArg1));
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION))
        return listLocation(reinterpret_cast<std::uintptr_t>(pArg1), static_cast<uint32_t*>(pArg2));
    const std::optional<ListedText> text = listedText(Flags);
    if (!text)
        return FtNotSupported;
    switch (Flags & ~listedTextFlags) {
    case FT_LIST_ALL: return listAll(static_cast<char* const*>(pArg1), static_cast<uint32_t*>(pArg2), *text);
    case FT_LIST_BY_INDEX: return listOne(reinterpret_cast<std::uintptr_t>(pArg1), static_cast<char*>(pArg2), *text);
    default: return FtNotSupported;
    }
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    if (!pHandle)
        return FtInvalidArgument;
    const std::vector<ComPort> ports = listPorts(*walkAfresh());
    const bool listed = deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < ports.size();
    return openPort(listed ? &ports[static_cast<std::size_t>(deviceNumber)] : nullptr, pHandle);
}

FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle)
{
    if (!pArg1 || !pHandle)
        return FtInvalidArgument;
    std::function<bool(const ComPort&)> matches;
    if (Flags == FT_OPEN_BY_LOCATION) {
        // Compared at full width: a pointer beyond 32 bits is no location, not a truncated one.
        const auto location = reinterpret_cast<std::uintptr_t>(pArg1);
        matches = [=](const ComPort& port) { return port.location && *port.location == location; };
    } else if (Flags == FT_OPEN_BY_SERIAL_NUMBER) {
        const std::string_view serialNumber = static_cast<const char*>(pArg1);
        matches = [=](const ComPort& port) { return !port.serialNumber.empty() && port.serialNumber == serialNumber; };
    } else {
        return FtNotSupported;
    }
    // Afresh: the port a young walk found may have gone since, and its name come to another adapter.
    const std::vector<ComPort> ports = listPorts(*walkAfresh());
    const auto found = std::ranges::find_if(ports, matches);
    return openPort(found == ports.end() ? nullptr : &*found, pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    return openLines.remove(ftHandle) ? FtOk : FtInvalidHandle;
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpdwBytesReturned)
{
    return onLine(ftHandle, [&](ComLine& line) -> FT_STATUS {
        if (!lpdwBytesReturned || (!lpBuffer && dwBytesToRead > 0))
            return FtInvalidArgument;
        return line.read({static_cast<std::byte*>(lpBuffer), dwBytesToRead}, *lpdwBytesReturned);
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    return onLine(ftHandle, [&](ComLine& line) -> FT_STATUS {
        if (!lpdwBytesWritten || (!lpBuffer && dwBytesToWrite > 0))
            return FtInvalidArgument;
        return line.write({static_cast<const std::byte*>(lpBuffer), dwBytesToWrite}, *lpdwBytesWritten);
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return onLine(ftHandle, [](ComLine& line) { return line.discardBuffers(); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return onLine(ftHandle, [=](ComLine& line) { return line.setBaudRate(BaudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return onLine(ftHandle, [=](ComLine& line) { return line.setDataCharacteristics(WordLength, StopBits, Parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return onLine(ftHandle, [=](ComLine& line) { return line.setFlowControl(FlowControl, XonChar, XoffChar); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return onLine(ftHandle, [=](ComLine& line) {
        return line.setTimeouts(std::chrono::milliseconds(ReadTimeout), std::chrono::milliseconds(WriteTimeout));
    });
}
