/*
 * Asks Windows for the host name and the local application data folder, and turns the name from
 * wide text into the narrow string callers expect.
 */
#include "platform/host/Host.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

std::optional<std::string> computerName()
{
    DWORD length = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
    std::wstring name(length, L'\0');
    if (length == 0 || !GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length))
        return std::nullopt;
    // The first call counts the terminating null, the second does not: for "BENCH" length goes
    // from 6 to 5, and the resize drops the null.
    name.resize(length);
    return narrowed(name);
}

std::variant<std::filesystem::path, std::string> userStateFolder()
{
    // The variable first, as a user or a test may point it elsewhere; like XDG's, only an absolute path counts.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && std::filesystem::path(local).is_absolute())
        return std::filesystem::path(local);
    wchar_t* known = nullptr;
    std::variant<std::filesystem::path, std::string> folder =
        std::string("Windows names no local application data folder (LOCALAPPDATA)");
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
        folder = std::filesystem::path(known);
    // Needed whether or not the call succeeded; a null pointer is ignored.
    CoTaskMemFree(known);
    return folder;
}

const char* passwordFileName()
{
    return "%APPDATA%\\postgresql\\pgpass.conf";
}
