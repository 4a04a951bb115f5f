// What the loader shares with the file of each system (DriverLibraryPosix.cpp,
// DriverLibraryWindows.cpp).
#pragma once

#include "platform/driver/DriverLibrary.h"

#include <functional>

// Defined by the file of each system.
// The file name of the library `stem` ("usbdriver_sim": libusbdriver_sim.so, usbdriver_sim.dll).
std::string libraryFileName(std::string_view stem);
// The library at `file`; a bare file name is looked for only where the system keeps the
// programs' own libraries and its drivers.
std::variant<DriverLibrary, std::string> loadLibraryFile(const std::filesystem::path& file);
std::variant<DriverLibrary, std::string> loadDefaultDriver();

// Shared.
// A function of the library by its name; null when it has none.
using SymbolLookup = std::function<void*(const char* name)>;
// The ten functions through `lookup`, without the optional ones; a library lacking one is refused by name.
std::variant<DriverTable, std::string> driverFunctions(const SymbolLookup& lookup,
                                                       const std::filesystem::path& library);
// The optional functions (FT_OpenEx, FT_SetLatencyTimer) through `lookup`; null where it has none.
void takeOptionalFunctions(DriverTable& table, const SymbolLookup& lookup);
// The name shown for the library at `path`: its known name, or its file name.
std::string shownName(const std::filesystem::path& path);
// The one line for a library the system would not load, from the system's own reason.
std::string notLoadedText(const std::filesystem::path& library, std::string_view reason, bool otherWordSize);
