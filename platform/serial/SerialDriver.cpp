// The driver functions over Linux's serial ports. Device n is the nth port of
// the current listing: the FTDI adapters, then the ports named in the
// environment. Finding the adapters walks udev's ttys, which takes milliseconds.
// A count and FT_Open walk afresh, so a port plugged in since shows; the calls
// that follow a count within one listing (the other listings, FT_OpenEx) take its
// walk while it is young. FT_OpenEx finds its port by location or serial number
// in such a listing and asks udev about that one port before it opens it: an
// adapter gone or swapped since the walk sends it to a fresh walk, never to
// another line. A handle is a number issued once and never again, looked up in
// the table of open ports and never dereferenced: a null, stale or made-up handle
// is refused without touching memory. Until FT_SetTimeouts, reads and writes do
// not wait: they take what the line has at once.
#include "link/UsbDriver.h"
#include "platform/serial/NamedPorts.h"
#include "platform/serial/PortSource.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/UdevPorts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace serialdriver {
namespace {

constexpr std::size_t maxListedLength = FT_DESCRIPTION_SIZE - 1;
constexpr uint32_t listedTextFlags = FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_SERIAL_NUMBER;

// Far longer than a listing's calls take, far shorter than unplugging one adapter and plugging in another.
constexpr auto walkLifetime = std::chrono::seconds{1};

using Clock = std::chrono::steady_clock;

// The FTDI adapters found by one walk (or the tests' source), and when.
struct Walk {
    std::vector<Port> adapters;
    Clock::time_point at;
};

std::mutex sourceMutex;
PortSource portSource;                 // guarded by sourceMutex
std::shared_ptr<const Walk> lastWalk;  // guarded by sourceMutex; dropped when the source changes

PortSource currentSource()
{
    std::lock_guard lock(sourceMutex);
    return portSource;
}

std::shared_ptr<const Walk> walkAfresh()
{
    const PortSource source = currentSource();
    auto walk = std::make_shared<const Walk>(Walk{source ? source() : udevFtdiPorts(), Clock::now()});
    std::lock_guard lock(sourceMutex);
    lastWalk = walk;
    return walk;
}

// The last walk while it is young, else a fresh one.
std::shared_ptr<const Walk> youngWalk()
{
    {
        std::lock_guard lock(sourceMutex);
        if (lastWalk && Clock::now() - lastWalk->at < walkLifetime)
            return lastWalk;
    }
    return walkAfresh();
}

// The adapters of `walk`, then the ports the environment names now.
std::vector<Port> listPorts(const Walk& walk)
{
    std::vector<Port> ports = walk.adapters;
    std::ranges::move(portsNamedInEnvironment(), std::back_inserter(ports));
    return ports;
}

// Whether the adapter port `listed` is still on its device node, as a walk now would list it.
bool stillThere(const Port& listed)
{
    if (const PortSource source = currentSource()) {
        const std::vector<Port> adapters = source();
        return std::ranges::find(adapters, listed) != adapters.end();
    }
    return udevFtdiPortOn(listed.node) == listed;
}

using ListedText = std::string Port::*;

// The text of a port that a listing with these flags asks for.
std::optional<ListedText> listedText(uint32_t flags)
{
    switch (flags & listedTextFlags) {
    case FT_OPEN_BY_DESCRIPTION: return &Port::description;
    case FT_OPEN_BY_SERIAL_NUMBER: return &Port::serialNumber;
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
    const std::vector<Port> ports = listPorts(*youngWalk());
    // The slot list ends with a null pointer; ports beyond it are counted, not written.
    for (std::size_t i = 0; i < ports.size() && slots[i]; ++i)
        fillSlot(slots[i], ports[i].*text);
    *count = static_cast<uint32_t>(ports.size());
    return FtOk;
}

// A port without a location id (one named in the environment, or on a bus or port
// numbered above 15) is refused.
FT_STATUS listLocation(std::uintptr_t index, uint32_t* location)
{
    if (!location)
        return FtInvalidArgument;
    const std::vector<Port> ports = listPorts(*youngWalk());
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
    const std::vector<Port> ports = listPorts(*youngWalk());
    if (index >= ports.size())
        return FtDeviceNotFound;
    fillSlot(slot, ports[index].*text);
    return FtOk;
}

// The open ports by handle. A caller keeps its port alive while it uses it, even
// if another thread closes the handle meanwhile.
class PortTable {
public:
    FT_HANDLE add(std::shared_ptr<SerialPort> port)
    {
        std::lock_guard lock(mutex);
        ports.emplace(++lastHandle, std::move(port));
        return reinterpret_cast<FT_HANDLE>(lastHandle);
    }

    std::shared_ptr<SerialPort> find(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        const auto found = ports.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == ports.end() ? nullptr : found->second;
    }

    std::shared_ptr<SerialPort> remove(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        auto removed = ports.extract(reinterpret_cast<std::uintptr_t>(handle));
        return removed ? std::move(removed.mapped()) : nullptr;
    }

private:
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<SerialPort>> ports;
    std::uintptr_t lastHandle = 0;  // 0 stays unissued: the null handle
};

PortTable openPorts;
// One open at a time, so two of ours cannot both find the same line free.
std::mutex openingMutex;

template <typename Operation>
FT_STATUS onPort(FT_HANDLE handle, Operation operation)
{
    const std::shared_ptr<SerialPort> port = openPorts.find(handle);
    if (!port)
        return FtInvalidHandle;
    return operation(*port);
}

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

void setPortSource(PortSource source)
{
    std::lock_guard lock(sourceMutex);
    portSource = std::move(source);
    lastWalk.reset();
}

}  // namespace serialdriver

using namespace serialdriver;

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
    const std::vector<Port> ports = listPorts(*walkAfresh());
    const bool listed = deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < ports.size();
    return openPort(listed ? &ports[static_cast<std::size_t>(deviceNumber)] : nullptr, pHandle);
}

FT_STATUS FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle)
{
    if (!pArg1 || !pHandle)
        return FtInvalidArgument;
    std::function<bool(const Port&)> matches;
    if (Flags == FT_OPEN_BY_LOCATION) {
        // Compared at full width: a pointer beyond 32 bits is no location, not a truncated one.
        const auto location = reinterpret_cast<std::uintptr_t>(pArg1);
        matches = [=](const Port& port) { return port.location && *port.location == location; };
    } else if (Flags == FT_OPEN_BY_SERIAL_NUMBER) {
        const std::string_view serialNumber = static_cast<const char*>(pArg1);
        matches = [=](const Port& port) { return !port.serialNumber.empty() && port.serialNumber == serialNumber; };
    } else {
        return FtNotSupported;
    }
    const std::shared_ptr<const Walk> young = youngWalk();
    std::vector<Port> ports = listPorts(*young);
    auto found = std::ranges::find_if(ports, matches);
    // Named ports are read afresh; only an adapter of a walk may be gone or swapped since.
    const bool adapterOfTheWalk = found != ports.end() && found - ports.begin() < std::ssize(young->adapters);
    if (found == ports.end() || (adapterOfTheWalk && !stillThere(*found))) {
        ports = listPorts(*walkAfresh());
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
    return onPort(ftHandle, [&](SerialPort& port) -> FT_STATUS {
        if (!lpdwBytesReturned || (!lpBuffer && dwBytesToRead > 0))
            return FtInvalidArgument;
        return port.read({static_cast<std::byte*>(lpBuffer), dwBytesToRead}, *lpdwBytesReturned);
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    return onPort(ftHandle, [&](SerialPort& port) -> FT_STATUS {
        if (!lpdwBytesWritten || (!lpBuffer && dwBytesToWrite > 0))
            return FtInvalidArgument;
        return port.write({static_cast<const std::byte*>(lpBuffer), dwBytesToWrite}, *lpdwBytesWritten);
    });
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    return onPort(ftHandle, [](SerialPort& port) -> FT_STATUS { return port.discardBuffers(); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate)
{
    return onPort(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setBaudRate(BaudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity)
{
    return onPort(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setDataCharacteristics(WordLength, StopBits, Parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar)
{
    return onPort(ftHandle, [=](SerialPort& port) -> FT_STATUS { return port.setFlowControl(FlowControl, XonChar, XoffChar); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout)
{
    return onPort(ftHandle, [=](SerialPort& port) -> FT_STATUS {
        port.setTimeouts(std::chrono::milliseconds(ReadTimeout), std::chrono::milliseconds(WriteTimeout));
        return FtOk;
    });
}
