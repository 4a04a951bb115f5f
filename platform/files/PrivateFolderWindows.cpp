#include "platform/files/PrivateFolder.h"

#include "platform/files/File.h"
#include "platform/files/PathText.h"
#include "platform/files/UserAloneWindows.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace {

// Others may read and write what is open here, but not rename or remove it: a folder
// held open stays where its path says while the files in it are looked up by path.
constexpr DWORD ShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The entry itself where the path names a link or junction, never what it points to.
constexpr DWORD NotFollowing = FILE_FLAG_OPEN_REPARSE_POINT;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Why what `handle` opened at `path` is not a `folder` (or a file) of this user's alone, if it is not.
std::optional<std::string> notPrivate(HANDLE handle, const std::filesystem::path& path, bool folder)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return textOf(path) + ": " + systemReason(GetLastError());
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return textOf(path) + " is a symbolic link or junction: remove it";
    if (((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return textOf(path) + " is not a " + (folder ? "folder" : "file") + ": remove it";
    if (auto problem = handleNotForUserAlone(handle, thisUserAlone().user()))
        return textOf(path) + " is not for this user alone (" + *problem + "): give it back to this user with "
               "no one else allowed to write it (icacls \"" + textOf(path) + "\" /inheritance:r /grant:r %USERNAME%:F), "
               "or remove it";
    return std::nullopt;
}

}  // namespace

std::variant<PrivateFolder, std::string> PrivateFolder::open(const std::filesystem::path& base,
                                                             const std::filesystem::path& parts)
{
    // The base is the user's to choose; below it, nothing is followed.
    makePrivateFolders(base);
    PrivateFolder folder(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE), base);
    for (const std::filesystem::path& part : parts) {
        folder.where /= part;
        CreateDirectoryW(folder.where.c_str(), thisUserAlone().forNew());  // fails for one there already
        const HANDLE below = CreateFileW(folder.where.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAllButDelete,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | NotFollowing, nullptr);
        if (below == INVALID_HANDLE_VALUE)
            return textOf(folder.where) + ": " + systemReason(GetLastError());
        if (const HANDLE above = handleOf(std::exchange(folder.handle, reinterpret_cast<std::intptr_t>(below)));
            above != INVALID_HANDLE_VALUE)
            CloseHandle(above);
        if (auto problem = notPrivate(below, folder.where, true))
            return std::move(*problem);
    }
    return folder;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : handle(std::exchange(other.handle, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))),
      where(std::move(other.where))
{
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept
{
    std::swap(handle, other.handle);
    std::swap(where, other.where);
    return *this;
}

PrivateFolder::~PrivateFolder()
{
    if (handleOf(handle) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(handle));
}

std::variant<std::optional<std::string>, std::string> PrivateFolder::read(const std::string& name,
                                                                          std::size_t longest) const
{
    const std::filesystem::path path = where / pathOf(name);
    // A file may be renamed over meanwhile: what was opened is what is checked and read.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, ShareAllButDelete | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | NotFollowing, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        return textOf(path) + ": " + systemReason(error);
    }
    std::optional<std::string> problem = notPrivate(file, path, false);
    std::string text(problem ? 0 : longest, '\0');
    std::size_t got = 0;
    while (!problem && got < text.size()) {
        DWORD now = 0;
        if (!ReadFile(file, text.data() + got, static_cast<DWORD>(std::min<std::size_t>(text.size() - got, 1u << 30)), &now,
                      nullptr))
            problem = textOf(path) + ": " + systemReason(GetLastError());
        else if (now == 0)
            break;
        got += now;
    }
    CloseHandle(file);
    if (problem)
        return std::move(*problem);
    text.resize(got);
    return std::optional(std::move(text));
}

bool PrivateFolder::replace(const std::string& name, std::string_view text) const
{
    static std::atomic<unsigned> made{0};
    const std::filesystem::path path = where / pathOf(name);
    std::filesystem::path aside = path;
    aside += "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(made++);
    // New, for the user alone: no link planted in the folder redirects the write.
    const HANDLE file = CreateFileW(aside.c_str(), GENERIC_WRITE | DELETE, 0, thisUserAlone().forNew(), CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | NotFollowing, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (whole && MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(aside.c_str());
    return false;
}

std::optional<std::string> PrivateFolder::remove(const std::string& name) const
{
    // A link's own entry; never what it points to.
    const std::filesystem::path path = where / pathOf(name);
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return textOf(path) + ": " + systemReason(GetLastError());
    return std::nullopt;
}
