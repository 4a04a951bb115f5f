#include "platform/files/PrivateFolder.h"

#include "platform/files/File.h"
#include "platform/files/PathText.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;
// Only writing by others is refused, reading is not: 0644 passes, while 0664 & 0022 leaves 0020
// and fails.
constexpr mode_t OthersWrite = S_IWGRP | S_IWOTH;

int descriptorOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

std::string octal(mode_t mode)
{
    // The mask leaves at most four octal digits, so they and the terminator fit.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why what `descriptor` opened is not this user's alone, if it is not.
std::optional<std::string> notPrivate(int descriptor, const std::filesystem::path& path, mode_t type, mode_t mode)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return textOf(path) + ": " + std::strerror(errno);
    if ((status.st_mode & S_IFMT) != type)
        return textOf(path) + " is not a " + (type == S_IFDIR ? "folder" : "file") + ": remove it";
    if (status.st_uid != ::geteuid() || (status.st_mode & OthersWrite) != 0)
        return textOf(path) + " is not for this user alone (owner " + std::to_string(status.st_uid) + ", mode " +
               octal(status.st_mode) + "): chmod " + octal(mode) + " " + textOf(path) + ", or remove it";
    return std::nullopt;
}

// Opening with O_DIRECTORY can give ENOTDIR for a link as well as for a plain file, so one text
// covers both.
std::string refusedText(const std::filesystem::path& path, int error)
{
    // O_NOFOLLOW's answer for a link; a link may point anywhere, another user's file too.
    if (error == ELOOP || error == ENOTDIR)
        return textOf(path) + " is a symbolic link or not a folder: remove it";
    return textOf(path) + ": " + std::strerror(error);
}

}  // namespace

std::variant<PrivateFolder, std::string> PrivateFolder::open(const std::filesystem::path& base,
                                                             const std::filesystem::path& parts)
{
    // The base is the user's to choose (a state folder may well be a link); below it, nothing is followed.
    makePrivateFolders(base);
    const int descriptor = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return textOf(base) + ": " + std::strerror(errno);
    PrivateFolder folder(descriptor, base);
    for (const std::filesystem::path& part : parts) {
        folder.where /= part;
        ::mkdirat(descriptorOf(folder.handle), part.c_str(), PrivateFolderMode);  // EEXIST for one there already
        const int below = ::openat(descriptorOf(folder.handle), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0)
            return refusedText(folder.where, errno);
        ::close(static_cast<int>(std::exchange(folder.handle, below)));
        if (auto problem = notPrivate(descriptorOf(folder.handle), folder.where, S_IFDIR, PrivateFolderMode))
            return std::move(*problem);
    }
    return folder;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : handle(std::exchange(other.handle, -1)), where(std::move(other.where))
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
    if (handle >= 0)
        ::close(descriptorOf(handle));
}

std::variant<std::optional<std::string>, std::string> PrivateFolder::read(const std::string& name,
                                                                          std::size_t longest) const
{
    const std::filesystem::path path = where / name;
    const int fd = ::openat(descriptorOf(handle), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return errno == ELOOP ? textOf(path) + " is a symbolic link: remove it" : textOf(path) + ": " + std::strerror(errno);
    }
    std::string text(longest, '\0');
    std::size_t got = 0;
    std::optional<std::string> problem = notPrivate(fd, path, S_IFREG, PrivateFileMode);
    while (!problem && got < text.size()) {
        const ssize_t now = ::read(fd, text.data() + got, text.size() - got);
        if (now < 0 && errno != EINTR)
            problem = textOf(path) + ": " + std::strerror(errno);
        else if (now == 0)
            break;
        else if (now > 0)
            got += static_cast<std::size_t>(now);
    }
    ::close(fd);
    if (problem)
        return std::move(*problem);
    text.resize(got);
    return std::optional(std::move(text));
}

bool PrivateFolder::replace(const std::string& name, std::string_view text) const
{
    static std::atomic<unsigned> made{0};
    // New and exclusive: no link planted in the folder redirects the write.
    const std::string aside = name + "." + std::to_string(::getpid()) + "." + std::to_string(made++);
    const int fd = ::openat(descriptorOf(handle), aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t now = ::write(fd, text.data() + written, text.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            break;
        written += static_cast<std::size_t>(now);
    }
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (whole && ::renameat(descriptorOf(handle), aside.c_str(), descriptorOf(handle), name.c_str()) == 0)
        return true;
    ::unlinkat(descriptorOf(handle), aside.c_str(), 0);
    return false;
}

std::optional<std::string> PrivateFolder::remove(const std::string& name) const
{
    if (::unlinkat(descriptorOf(handle), name.c_str(), 0) != 0 && errno != ENOENT)
        return textOf(where / name) + ": " + std::strerror(errno);
    return std::nullopt;
}
