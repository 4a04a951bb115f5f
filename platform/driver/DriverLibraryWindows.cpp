// Driver libraries through the Windows loader: a bare name only from the programs'
// folder and the system folder, never the current folder or PATH. The libraries a
// driver imports come from the same places: our serial driver's cfgmgr32.dll, no
// known DLL, from the system folder.
#include "platform/driver/DriverLoading.h"

#include <system_error>
#include <windows.h>

namespace {

constexpr const char* VendorLibraryStem = "ftd2xx";
constexpr const char* OwnLibraryStem = "usbdriver_serial";
constexpr DWORD LongestPath = 32768;

std::variant<HMODULE, std::string> openLibrary(const std::filesystem::path& file)
{
    // A path's own folder in place of the programs', for the libraries it needs beside it.
    const DWORD flags = LOAD_LIBRARY_SEARCH_SYSTEM32 | (file.has_parent_path() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
                                                                               : LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (HMODULE module = LoadLibraryExW(file.c_str(), nullptr, flags))
        return module;
    const DWORD error = GetLastError();
    return notLoadedText(file, std::system_category().message(static_cast<int>(error)),
                         error == ERROR_BAD_EXE_FORMAT);
}

std::filesystem::path pathOf(HMODULE module)
{
    std::wstring path(LongestPath, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), LongestPath));
    return path;
}

std::variant<DriverLibrary, std::string> driverIn(HMODULE module, const std::filesystem::path& file)
{
    const auto lookup = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    auto functions = driverFunctions(lookup, file);
    if (const auto* problem = std::get_if<std::string>(&functions))
        return *problem;
    DriverTable table = std::get<DriverTable>(functions);
    takeOptionalFunctions(table, lookup);
    const std::filesystem::path path = pathOf(module);
    return DriverLibrary{table, shownName(path), path};
}

}  // namespace

std::string libraryFileName(std::string_view stem) { return std::string(stem) + ".dll"; }

std::variant<DriverLibrary, std::string> loadLibraryFile(const std::filesystem::path& file)
{
    auto opened = openLibrary(file);
    if (const auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    return driverIn(std::get<HMODULE>(opened), file);
}

// The vendor's driver where it is installed (beside the programs, or in the system
// folder), else the programs' own serial driver, as --driver serial loads it.
std::variant<DriverLibrary, std::string> loadDefaultDriver()
{
    auto vendor = openLibrary(libraryFileName(VendorLibraryStem));
    if (const auto* module = std::get_if<HMODULE>(&vendor))
        return driverIn(*module, libraryFileName(VendorLibraryStem));
    return loadLibraryFile(libraryFileName(OwnLibraryStem));
}
