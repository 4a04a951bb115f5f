// The files the run records keep: read at any place, appended to, replaced whole.
// Those this program makes are for its user alone, and none is opened through a
// symbolic link: another user of a shared folder could plant one that points to a
// file of this user's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Which file a path named: a file renamed or deleted keeps it, a new one at the path has
// another. The device and inode; on Windows the volume's serial number and the file's index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct FileRefused {
    bool symbolicLink = false;  // the path names a symbolic link
    std::string reason;         // the system's, otherwise
};

// Why an append stopped short, and how much of the text is in the file.
struct AppendCut {
    std::size_t written = 0;
    std::string reason;
};

// An open file, closed with this object. It stays the same file when its path is
// renamed, deleted or given to another file.
class File {
public:
    // For reading; nullopt where it cannot be opened.
    static std::optional<File> forReading(const std::filesystem::path& path);
    // For reading and appending, made where missing.
    static std::variant<File, FileRefused> forAppending(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    FileIdentity identity() const { return id; }
    // In bytes, now; or the system's reason why it cannot be told.
    std::variant<std::uint64_t, std::string> size() const;
    // At most `into.size()` bytes from `offset`: how many were read, 0 at the end;
    // nullopt where reading fails.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) const;
    // Writes all of `text` at the end of the file, for a file opened for appending.
    std::optional<AppendCut> append(std::string_view text);
    // Cuts the file to `size` bytes.
    bool truncate(std::uint64_t size);

private:
    File(std::intptr_t handle, FileIdentity id) : handle(handle), id(id) {}

    std::intptr_t handle;  // the system's descriptor or handle; -1 for none
    FileIdentity id;
};

// The identity of the file at `path` now, following a symbolic link; nullopt where there is none.
std::optional<FileIdentity> identityAt(const std::filesystem::path& path);

// Makes the folders of `folder` that are missing, for the user alone; those already
// there keep their permissions.
void makePrivateFolders(const std::filesystem::path& folder);

// The first `longest` bytes of the file at `path` at most; empty where there is none
// or it is a symbolic link.
std::string smallFileText(const std::filesystem::path& path, std::size_t longest);

// Replaces the file at `path` by one holding `text`, for the user alone: written to a
// new file beside it that no link planted in the folder can redirect, then renamed over
// it, so that a crash leaves the old text or the new one. False where it could not be
// done; the old file stays then.
bool replaceFileText(const std::filesystem::path& path, std::string_view text);
