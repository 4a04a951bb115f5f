#include "platform/files/File.h"
#include "platform/files/UserAloneWindows.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace {

// Every handle lets others read, write, rename and delete the file meanwhile, as a
// descriptor does on POSIX: a log rotated under a running program is let go.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t heldAs(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return information;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool isLink(const BY_HANDLE_FILE_INFORMATION& information)
{
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The link itself where the path names one, never the file it points to; a file made
// is the user's alone, as 0600 makes it on POSIX.
HANDLE openNotFollowing(const std::filesystem::path& path, DWORD access, DWORD creation)
{
    return CreateFileW(path.c_str(), access, ShareAll, thisUserAlone().forNew(), creation,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

// The largest piece one call reads or writes.
constexpr std::size_t LargestCall = 1u << 30;

}  // namespace

std::optional<File> File::forReading(const std::filesystem::path& path)
{
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto information = informationOf(handle);
    if (!information) {
        CloseHandle(handle);
        return std::nullopt;
    }
    return File(heldAs(handle), identityOf(*information));
}

std::variant<File, FileRefused> File::forAppending(const std::filesystem::path& path)
{
    const HANDLE handle = openNotFollowing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return FileRefused{false, systemReason(GetLastError())};
    const auto information = informationOf(handle);
    if (!information || isLink(*information)) {
        const FileRefused refused{information.has_value(), information ? "" : systemReason(GetLastError())};
        CloseHandle(handle);
        return refused;
    }
    return File(heldAs(handle), identityOf(*information));
}

File::File(File&& other) noexcept : handle(std::exchange(other.handle, -1)), id(other.id) {}

File& File::operator=(File&& other) noexcept
{
    std::swap(handle, other.handle);
    std::swap(id, other.id);
    return *this;
}

File::~File()
{
    if (handleOf(handle) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(handle));
}

std::variant<std::uint64_t, std::string> File::size() const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(handle), &size))
        return systemReason(GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> File::readAt(std::uint64_t offset, std::span<char> into) const
{
    OVERLAPPED place = at(offset);
    DWORD got = 0;
    if (ReadFile(handleOf(handle), into.data(), static_cast<DWORD>(std::min(into.size(), LargestCall)), &got, &place))
        return got;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    return std::nullopt;
}

std::optional<AppendCut> File::append(std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        // This offset writes at the end of the file, wherever others have taken it meanwhile.
        OVERLAPPED end{};
        end.Offset = end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min(text.size() - done, LargestCall));
        if (!WriteFile(handleOf(handle), text.data() + done, piece, &written, &end))
            return AppendCut{done, systemReason(GetLastError())};
        if (written == 0)
            return AppendCut{done, systemReason(ERROR_DISK_FULL)};
        done += written;
    }
    return std::nullopt;
}

bool File::truncate(std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handleOf(handle), FileEndOfFileInfo, &end, sizeof end) != 0;
}

std::optional<FileIdentity> identityAt(const std::filesystem::path& path)
{
    // No access at all: a file held open by another program still answers.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto information = informationOf(handle);
    CloseHandle(handle);
    if (!information)
        return std::nullopt;
    return identityOf(*information);
}

void makePrivateFolders(const std::filesystem::path& folder)
{
    std::error_code ignored;
    if (folder.empty() || std::filesystem::is_directory(folder, ignored))
        return;
    makePrivateFolders(folder.parent_path() == folder ? std::filesystem::path() : folder.parent_path());
    CreateDirectoryW(folder.c_str(), thisUserAlone().forNew());
}

std::string smallFileText(const std::filesystem::path& path, std::size_t longest)
{
    const HANDLE handle = openNotFollowing(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    std::string text;
    const auto information = informationOf(handle);
    if (information && !isLink(*information)) {
        text.resize(longest);
        DWORD got = 0;
        if (!ReadFile(handle, text.data(), static_cast<DWORD>(std::min(longest, LargestCall)), &got, nullptr))
            got = 0;
        text.resize(got);
    }
    CloseHandle(handle);
    return text;
}

bool replaceFileText(const std::filesystem::path& path, std::string_view text)
{
    // CREATE_NEW makes a new file or fails, and never follows what is at the name: a
    // link planted there cannot redirect it, whoever guesses the name.
    static std::atomic<unsigned> made{0};
    constexpr int Tries = 8;
    for (int tried = 0; tried < Tries; ++tried) {
        std::filesystem::path aside = path;
        aside += "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(made++);
        const HANDLE handle = openNotFollowing(aside, GENERIC_WRITE | DELETE, CREATE_NEW);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        DWORD written = 0;
        const bool whole = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                           written == text.size();
        CloseHandle(handle);
        if (whole && MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DeleteFileW(aside.c_str());
        return false;
    }
    return false;
}
