/*
 * File access over POSIX descriptors. A File owns one descriptor until it is destroyed and takes
 * its identity from that descriptor rather than from the path, so the identity is that of the file
 * really opened even if the path changes hands meanwhile. Reads name their own offset and appends
 * go to the end, so neither depends on where the other left off. The functions outside the class
 * work on paths and keep nothing open after they return.
 */
#include "platform/files/File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr mode_t PrivateFile = 0600;
constexpr mode_t PrivateFolder = 0700;

FileIdentity identityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

int descriptorOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

}  // namespace

std::optional<File> File::forReading(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return File(fd, identityOf(status));
}

std::variant<File, FileRefused> File::forAppending(const std::filesystem::path& path)
{
    // O_APPEND has the system find the end at each write, so text another process added in between
    // is not overwritten. O_NOFOLLOW refuses a link only as the last part of the path, with ELOOP;
    // links among its folders are followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivateFile);
    if (fd < 0)
        return FileRefused{errno == ELOOP, std::strerror(errno)};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Built before the close, which may change errno.
        const FileRefused refused{false, std::strerror(errno)};
        ::close(fd);
        return refused;
    }
    return File(fd, identityOf(status));
}

// The -1 keeps the destructor of `other` from closing the descriptor this object now owns.
File::File(File&& other) noexcept : handle(std::exchange(other.handle, -1)), id(other.id) {}

File& File::operator=(File&& other) noexcept
{
    // The descriptor held until now is closed when `other` is destroyed, not here.
    std::swap(handle, other.handle);
    std::swap(id, other.id);
    return *this;
}

File::~File()
{
    if (handle >= 0)
        ::close(descriptorOf(handle));
}

std::variant<std::uint64_t, std::string> File::size() const
{
    struct stat status {};
    if (::fstat(descriptorOf(handle), &status) != 0)
        return std::string(std::strerror(errno));
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> File::readAt(std::uint64_t offset, std::span<char> into) const
{
    for (;;) {
        // May give fewer bytes than asked for; a call interrupted by a signal is simply repeated.
        const ssize_t got = ::pread(descriptorOf(handle), into.data(), into.size(), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}

std::optional<AppendCut> File::append(std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        // One call may take only part: if 4 of 10 bytes go in, the next starts at 4 with 6 left,
        // and a failure there reports 4 written.
        const ssize_t written = ::write(descriptorOf(handle), text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 sets no errno, so it is reported as a full disk.
        if (written <= 0)
            return AppendCut{done, std::strerror(written < 0 ? errno : ENOSPC)};
        done += static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

bool File::truncate(std::uint64_t size)
{
    return ::ftruncate(descriptorOf(handle), static_cast<off_t>(size)) == 0;
}

std::optional<FileIdentity> identityAt(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

void makePrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path made;
    // For a/b/c this makes a, then a/b, then a/b/c, since mkdir needs the folder above to exist.
    for (const std::filesystem::path& part : folder) {
        made /= part;
        ::mkdir(made.c_str(), PrivateFolder);  // EEXIST for a folder there already
    }
}

std::string smallFileText(const std::filesystem::path& path, std::size_t longest)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text(longest, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    // Trims the buffer to what was read; a failed read gives empty text, as an empty file does.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

bool replaceFileText(const std::filesystem::path& path, std::string_view text)
{
    // mkostemp makes the file new and 0600, so no link planted in the folder redirects it.
    std::string aside = path.string() + ".XXXXXX";
    // Puts the name it chose into `aside`, which the rename and unlink below use. Lying beside the
    // target keeps both on one file system, as rename requires.
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as failure: the rename is skipped, the target keeps its old text and
    // the new file is removed.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (written && ::rename(aside.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(aside.c_str());
    return false;
}
