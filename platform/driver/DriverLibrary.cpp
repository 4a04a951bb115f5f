#include "platform/driver/DriverLoading.h"
#include "platform/cli/NameCase.h"
#include "platform/files/PathText.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

constexpr const char* ChoiceVariable = "T728K_DRIVER";

struct KnownDriver {
    std::string_view name;
    std::string_view stem;  // the library's file name without the system's prefix and suffix
};

// Read in both directions: from name to file when loading, from file back to name in shownName.
constexpr std::array KnownDrivers{
    KnownDriver{"serial", "usbdriver_serial"},
    KnownDriver{"sim", "usbdriver_sim"},
    KnownDriver{"d2xx", "ftd2xx"},
};

}  // namespace

std::variant<DriverTable, std::string> driverFunctions(const SymbolLookup& lookup, const std::filesystem::path& library)
{
    DriverTable table;
    const char* missing = nullptr;
    const auto take = [&](auto& entry, const char* name) {
        // decltype of the reference parameter is itself a reference; without it the cast yields
        // the entry's own function pointer type.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(lookup(name));
        // Keeps the first name not found, so a library lacking FT_Read and FT_Write is refused for
        // FT_Read.
        if (!entry && !missing)
            missing = name;
    };
    take(table.FT_ListDevices, "FT_ListDevices");
    take(table.FT_Open, "FT_Open");
    take(table.FT_Close, "FT_Close");
    take(table.FT_Read, "FT_Read");
    take(table.FT_Write, "FT_Write");
    take(table.FT_ResetDevice, "FT_ResetDevice");
    take(table.FT_SetBaudRate, "FT_SetBaudRate");
    take(table.FT_SetDataCharacteristics, "FT_SetDataCharacteristics");
    take(table.FT_SetFlowControl, "FT_SetFlowControl");
    take(table.FT_SetTimeouts, "FT_SetTimeouts");
    if (missing)
        return textOf(library) + ": not a driver library: it lacks " + missing;
    return table;
}

void takeOptionalFunctions(DriverTable& table, const SymbolLookup& lookup)
{
    table.FT_OpenEx = reinterpret_cast<decltype(table.FT_OpenEx)>(lookup("FT_OpenEx"));
    table.FT_SetLatencyTimer = reinterpret_cast<decltype(table.FT_SetLatencyTimer)>(lookup("FT_SetLatencyTimer"));
}

std::string shownName(const std::filesystem::path& path)
{
    // Where libraries are named lib*.so, libusbdriver_sim.so shows as "sim", while
    // libusbdriver_sim.so.1 matches no known driver and keeps its file name.
    std::string file = textOf(path.filename());
    for (const KnownDriver& known : KnownDrivers)
        if (file == libraryFileName(known.stem))
            return std::string(known.name);
    return file;
}

std::string notLoadedText(const std::filesystem::path& library, std::string_view reason, bool otherWordSize)
{
    if (otherWordSize)
        return textOf(library) + ": not a 64-bit library";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.remove_suffix(1);
    return "cannot load the driver library " + textOf(library) + ": " + std::string(reason);
}

std::variant<DriverLibrary, std::string> loadDriverLibrary(const std::string& choice)
{
    if (choice.empty())
        return loadDefaultDriver();
    // Known names go before paths: "sim" means the driver even where a file called sim lies in the
    // current folder; "./sim" reaches that file.
    for (const KnownDriver& known : KnownDrivers)
        if (sameIgnoringCase(choice, known.name))
            return loadLibraryFile(libraryFileName(known.stem));
    // Anything else is a path; made absolute so that the system never searches for it.
    const std::filesystem::path library = std::filesystem::absolute(pathOf(choice)).lexically_normal();
    // With an error code exists() does not throw; a path that cannot be examined counts as absent.
    std::error_code unseen;
    if (!std::filesystem::exists(library, unseen)) {
        std::string names;
        for (const KnownDriver& known : KnownDrivers)
            names += std::string(known.name) + ", ";
        return "no driver \"" + choice + "\": the drivers are " + names + "or a library's path";
    }
    return loadLibraryFile(library);
}

std::string driverLine(const DriverLibrary& library)
{
    return "driver: " + library.name + " (" + textOf(library.path) + ")";
}

std::optional<DriverLibrary> installDriver(const std::optional<std::string>& option, const DriverProblemTeller& tell)
{
    const char* variable = std::getenv(ChoiceVariable);
    auto loaded = loadDriverLibrary(option ? *option : variable ? variable : "");
    if (const auto* problem = std::get_if<std::string>(&loaded)) {
        tell(*problem);
        return std::nullopt;
    }
    useDriver(std::get<DriverLibrary>(loaded).table);
    return std::get<DriverLibrary>(std::move(loaded));
}

DriverProblemTeller tellingOnStandardError(std::string_view program)
{
    return [program = std::string(program)](const std::string& reason) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), reason.c_str());
    };
}

std::optional<DriverLibrary> installDriver(std::string_view program, const std::optional<std::string>& option)
{
    return installDriver(option, tellingOnStandardError(program));
}
