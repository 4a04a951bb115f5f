// Test entry on Windows: GoogleTest on the driver library the test links. Windows has
// no process-wide symbols to take it from, as the default on Linux does: the library
// is found among the modules loaded with the test, the simulated adapters' by default.
#include "platform/driver/DriverLibrary.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// The driver libraries the tests link, the most particular first.
constexpr const wchar_t* LinkedLibraries[] = {L"usbdriver_vendorlike.dll", L"usbdriver_sim.dll"};
constexpr DWORD LongestPath = 32768;

std::optional<std::string> linkedLibrary()
{
    for (const wchar_t* name : LinkedLibraries)
        if (HMODULE module = GetModuleHandleW(name)) {
            std::wstring path(LongestPath, L'\0');
            path.resize(GetModuleFileNameW(module, path.data(), LongestPath));
            return std::filesystem::path(path).string();
        }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver(argv[0], linkedLibrary().value_or("sim")))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
