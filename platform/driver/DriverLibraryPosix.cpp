// Driver libraries through the dynamic linker: a bare name is found through the
// program's run path, then the system's library folders.
#include "platform/driver/DriverLoading.h"

#include <dlfcn.h>

namespace {

constexpr const char* DefaultLibraryStem = "usbdriver_serial";

// The library whose file defines `function`, or nothing for an address outside any.
std::optional<Dl_info> libraryOf(const void* function)
{
    Dl_info info{};
    if (!function || !dladdr(function, &info) || !info.dli_fname)
        return std::nullopt;
    return info;
}

// FT_OpenEx only from the library of FT_Open: another library's (a preloaded driver without
// it, in front of the default one) would open the devices that other library lists.
void* sameLibraryOpenEx(const DriverTable& table, void* openEx)
{
    const auto open = libraryOf(reinterpret_cast<const void*>(table.FT_Open));
    const auto candidate = libraryOf(openEx);
    return open && candidate && open->dli_fbase == candidate->dli_fbase ? openEx : nullptr;
}

std::variant<void*, std::string> openLibrary(const std::filesystem::path& file)
{
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    const std::string reason = dlerror();
    // dlerror's text starts with the file it names.
    const std::string prefix = file.string() + ": ";
    return notLoadedText(file, reason.starts_with(prefix) ? reason.substr(prefix.size()) : reason,
                         reason.find("wrong ELF class") != std::string::npos);
}

std::variant<DriverLibrary, std::string> libraryWith(DriverTable table, void* openEx)
{
    table.FT_OpenEx = reinterpret_cast<decltype(table.FT_OpenEx)>(sameLibraryOpenEx(table, openEx));
    const auto open = libraryOf(reinterpret_cast<const void*>(table.FT_Open));
    const std::filesystem::path path = std::filesystem::weakly_canonical(open ? open->dli_fname : "");
    return DriverLibrary{table, shownName(path), path};
}

}  // namespace

std::string libraryFileName(std::string_view stem) { return "lib" + std::string(stem) + ".so"; }

std::variant<DriverLibrary, std::string> loadLibraryFile(const std::filesystem::path& file)
{
    auto opened = openLibrary(file);
    if (const auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    void* handle = std::get<void*>(opened);
    auto functions = driverFunctions([handle](const char* name) { return dlsym(handle, name); }, file);
    if (const auto* problem = std::get_if<std::string>(&functions))
        return *problem;
    return libraryWith(std::get<DriverTable>(functions), dlsym(handle, "FT_OpenEx"));
}

// Each function from the process's own symbols first (a preloaded library, or one a test
// links), from the default library only where they lack it.
std::variant<DriverLibrary, std::string> loadDefaultDriver()
{
    const auto global = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    const auto own = driverFunctions(global, {});
    if (const auto* table = std::get_if<DriverTable>(&own))
        return libraryWith(*table, global("FT_OpenEx"));

    const std::filesystem::path file = libraryFileName(DefaultLibraryStem);
    auto opened = openLibrary(file);
    if (const auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    void* handle = std::get<void*>(opened);
    const auto either = [&](const char* name) {
        void* function = global(name);
        return function ? function : dlsym(handle, name);
    };
    auto functions = driverFunctions(either, file);
    if (const auto* problem = std::get_if<std::string>(&functions))
        return *problem;
    const DriverTable& table = std::get<DriverTable>(functions);
    void* openEx = sameLibraryOpenEx(table, global("FT_OpenEx"));
    return libraryWith(table, openEx ? openEx : dlsym(handle, "FT_OpenEx"));
}
