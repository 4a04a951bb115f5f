// The ten driver functions as a vendor library answers them, as far as the
// connection needs: a listing that fills one slot per device, locations by index,
// opens by number (no FT_OpenEx), and a line that takes every configuration.
#include "tests/link/VendorLikeDriver.h"

#include "link/UsbDriver.h"

#include <cstring>
#include <optional>

namespace {
// The state behind both halves of the file: the vendorlike functions set it up and read its
// records, and the FT_ functions answer from it and add to those records.
struct Driver {
    std::vector<std::string> devices;
    std::vector<uint32_t> locations;
    std::vector<std::string> pluggedInAfterCount;
    // Empty means that the count is the true number of devices.
    std::optional<uint32_t> reportedCount;
    std::vector<uint32_t> listings;
    std::vector<int> opens;
};

Driver& driver()
{
    // One instance for the whole program, made on first use. It keeps its contents from test to
    // test until reset() is called.
    static Driver state;
    return state;
}

FT_HANDLE handleOf(int deviceNumber)
{
    // The 1 added keeps device 0 from getting a null handle: device 0 gives 1, device 1 gives 2.
    return reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(deviceNumber) + 1);
}
}  // namespace

namespace vendorlike {
void reset() { driver() = Driver{}; }
void setDevices(std::vector<std::string> descriptions) { driver().devices = std::move(descriptions); }
void setLocations(std::vector<uint32_t> locations) { driver().locations = std::move(locations); }
void plugInAfterCount(std::vector<std::string> descriptions) { driver().pluggedInAfterCount = std::move(descriptions); }
void reportCount(uint32_t count) { driver().reportedCount = count; }
const std::vector<uint32_t>& listings() { return driver().listings; }
const std::vector<int>& opens() { return driver().opens; }
}  // namespace vendorlike

extern "C" {

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags)
{
    Driver& d = driver();
    // Recorded before the flags are looked at, so a listing that is refused shows up in listings()
    // too.
    d.listings.push_back(Flags);
    if (Flags == FT_LIST_NUMBER_ONLY) {
        *static_cast<uint32_t*>(pArg1) = d.reportedCount.value_or(static_cast<uint32_t>(d.devices.size()));
        // Comes after the count is stored, so the caller hears the old number. With one device
        // attached and one waiting, the count says 1 and the next listing fills two slots.
        // Clearing the waiting list keeps a second count from adding them again.
        d.devices.insert(d.devices.end(), d.pluggedInAfterCount.begin(), d.pluggedInAfterCount.end());
        d.pluggedInAfterCount.clear();
        return FtOk;
    }
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION)) {
        // For a listing by index, the pointer argument carries the index itself and is not an
        // address to read.
        const auto index = reinterpret_cast<uintptr_t>(pArg1);
        // Checked against the locations, not the devices: a device for which setLocations gave no
        // id is answered as not found.
        if (index >= d.locations.size())
            return FtDeviceNotFound;
        *static_cast<uint32_t*>(pArg2) = d.locations[index];
        return FtOk;
    }
    if (Flags != FT_LIST_BY_DESCRIPTION_ALL)
        return FtNotSupported;
    char** slots = static_cast<char**>(pArg1);
    // Runs over the devices attached now, whatever count was reported, so the caller's array needs
    // a slot for each, including those plugged in after the count.
    for (std::size_t i = 0; i < d.devices.size(); ++i) {
        // Cuts a long description so that the terminating zero still fits in FT_DESCRIPTION_SIZE
        // bytes.
        const std::size_t length = std::min<std::size_t>(d.devices[i].size(), FT_DESCRIPTION_SIZE - 1);
        std::memcpy(slots[i], d.devices[i].data(), length);
        slots[i][length] = '\0';
    }
    *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(d.devices.size());
    return FtOk;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    Driver& d = driver();
    // Recorded before the range check, so opens() also holds the numbers of failed opens.
    d.opens.push_back(deviceNumber);
    if (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= d.devices.size())
        return FtDeviceNotFound;
    *pHandle = handleOf(deviceNumber);
    return FtOk;
}

FT_STATUS FT_Close(FT_HANDLE) { return FtOk; }
// Success with zero bytes: a line on which nothing ever arrives.
FT_STATUS FT_Read(FT_HANDLE, void*, uint32_t, uint32_t* lpdwBytesReturned)
{
    *lpdwBytesReturned = 0;
    return FtOk;
}
// Reports every byte as taken, so a caller never sees a partial write.
FT_STATUS FT_Write(FT_HANDLE, void*, uint32_t dwBytesToWrite, uint32_t* lpdwBytesWritten)
{
    *lpdwBytesWritten = dwBytesToWrite;
    return FtOk;
}
FT_STATUS FT_ResetDevice(FT_HANDLE) { return FtOk; }
FT_STATUS FT_SetBaudRate(FT_HANDLE, uint32_t) { return FtOk; }
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) { return FtOk; }
FT_STATUS FT_SetFlowControl(FT_HANDLE, uint16_t, uint8_t, uint8_t) { return FtOk; }
FT_STATUS FT_SetTimeouts(FT_HANDLE, uint32_t, uint32_t) { return FtOk; }

}  // extern "C"
