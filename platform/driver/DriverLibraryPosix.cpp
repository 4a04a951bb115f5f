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

// `function` where it is in the library of FT_Open, else null: an optional function only from
// there. Another library's (a preloaded driver without it, in front of the default one) would
// act on the devices that other library lists.
void* fromOpensLibrary(const DriverTable& table, void* function)
{
    const auto open = libraryOf(reinterpret_cast<const void*>(table.FT_Open));
    const auto candidate = libraryOf(function);
    return open && candidate && open->dli_fbase == candidate->dli_fbase ? function : nullptr;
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

// The library of `table`'s ten functions, with the optional ones `lookup` finds in it.
std::variant<DriverLibrary, std::string> libraryWith(DriverTable table, const SymbolLookup& lookup)
{
    takeOptionalFunctions(table, [&](const char* name) { return fromOpensLibrary(table, lookup(name)); });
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
    const auto inLibrary = [handle](const char* name) { return dlsym(handle, name); };
    auto functions = driverFunctions(inLibrary, file);
    if (const auto* problem = std::get_if<std::string>(&functions))
        return *problem;
    return libraryWith(std::get<DriverTable>(functions), inLibrary);
}

// Each function from the process's own symbols first (a preloaded library, or one a test
// links), from the default library only where they lack it.
std::variant<DriverLibrary, std::string> loadDefaultDriver()
{
    const auto global = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    const auto own = driverFunctions(global, {});
    if (const auto* table = std::get_if<DriverTable>(&own))
        return libraryWith(*table, global);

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
    return libraryWith(table, [&](const char* name) {
        void* function = fromOpensLibrary(table, global(name));
        return function ? function : dlsym(handle, name);
    });
}
