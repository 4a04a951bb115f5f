#include "platform/lock/LineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

constexpr const char* systemLockFolder = "/run/lock";
constexpr std::string_view devicesFolder = "/dev/";
constexpr std::string_view lockFilePrefix = "LCK..";
// Room for the ten digits, the line end and a few bytes of a malformed file.
constexpr std::size_t lockFileSize = 16;
constexpr mode_t lockFileMode = 0644;  // others read who holds the line
// Other programs write the lock file before they open the line: a lock this young is
// held, whether or not its process has the line open yet.
constexpr std::chrono::seconds youngLockAge{5};
// Taking over a stale lock races only with other takers, each done in microseconds.
constexpr int takeoverAttempts = 100;
constexpr std::chrono::milliseconds takeoverPause{1};

std::filesystem::path lockFolder()
{
    const char* folder = std::getenv(lockFolderVariable);
    return folder && *folder ? folder : systemLockFolder;
}

// "ttyUSB0" for /dev/ttyUSB0, "pts_7" for /dev/pts/7: a file name of its own per line.
std::string lockFileName(const std::string& node)
{
    std::string name = std::string(lockFilePrefix) + lineName(node);
    std::ranges::replace(name, '/', '_');
    return name;
}

bool alive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The process id the open lock file holds; nothing when it holds no number.
std::optional<pid_t> pidIn(int fd)
{
    std::array<char, lockFileSize + 1> text{};
    const ssize_t length = ::pread(fd, text.data(), lockFileSize, 0);
    if (length <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(text.data(), &end, 10);
    if (end == text.data() || pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// The process id the lock file at `path` holds; nothing when it cannot be read or holds no number.
std::optional<pid_t> pidIn(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const std::optional<pid_t> pid = pidIn(fd);
    ::close(fd);
    return pid;
}

// A new file in the lock folder holding this process's id; nothing where none can be made.
std::optional<std::filesystem::path> ownIdFile(const std::filesystem::path& folder)
{
    std::string path = (folder / "LTMP.XXXXXX").string();
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::array<char, lockFileSize> text{};
    const int length = std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::fchmod(fd, lockFileMode) == 0 && ::write(fd, text.data(), length) == length;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

enum class Linking { Taken, Held, Impossible };

// The lock file at `path` as a taker sees it.
enum class Found { Gone, Held, Stale };

// Whether the live process `pid` has left the line at `node`: its lock file (`lock`) is
// older than a young lock, and its open files, which we may read, hold no file of the
// line's device. A process whose files we may not read has not left it.
bool leftTheLine(pid_t pid, const struct stat& lock, const std::string& node)
{
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::seconds(lock.st_mtim.tv_sec) + std::chrono::nanoseconds(lock.st_mtim.tv_nsec));
    struct stat line {};
    if (std::chrono::system_clock::now() - modified < youngLockAge || ::stat(node.c_str(), &line) != 0)
        return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat open {};
        if (::stat(entry.path().c_str(), &open) != 0) {
            if (errno == ENOENT)
                continue;  // closed meanwhile
            return false;  // a file we may not look at could be the line
        }
        if (S_ISCHR(open.st_mode) && open.st_rdev == line.st_rdev)
            return false;
    }
    return !error;
}

// Whether the lock file open as `fd` is still the one at `path`, and whose it is: stale
// when its process is gone or has left the line. An empty or unreadable file counts as
// held: other programs create it first and write their number after.
Found lookAt(int fd, const std::filesystem::path& path, const std::string& node)
{
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        return Found::Gone;
    const std::optional<pid_t> pid = pidIn(fd);
    if (!pid)
        return Found::Held;
    return !alive(*pid) || leftTheLine(*pid, opened, node) ? Found::Stale : Found::Held;
}

// Links the file holding our id under the lock file's name in one step, so that no
// reader ever sees the lock file without its number. A stale lock file is removed
// and the link tried again. Takers remove a stale file only while
// they hold a flock on it and see it still under the lock file's name, so two
// takers of one stale lock never remove each other's fresh one: exactly one wins.
Linking linkAs(const std::filesystem::path& ownId, const std::filesystem::path& path, const std::string& node)
{
    for (int attempt = 0; attempt < takeoverAttempts; ++attempt) {
        if (::link(ownId.c_str(), path.c_str()) == 0)
            return Linking::Taken;
        if (errno != EEXIST)
            return Linking::Impossible;  // a folder that takes no links
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;  // removed meanwhile: link again
            return Linking::Held;  // a lock file we may not read
        }
        Found found = Found::Gone;  // another taker holds it: look again in a moment
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            found = lookAt(fd, path, node);  // a folder without flock gets no guard
        const bool removed = found == Found::Stale && (::unlink(path.c_str()) == 0 || errno == ENOENT);
        ::close(fd);
        if (found == Found::Held)
            return Linking::Held;
        if (found == Found::Stale && !removed)
            return Linking::Impossible;  // a stale lock we may not remove: the line goes under flock alone
        if (found == Found::Gone)
            std::this_thread::sleep_for(takeoverPause);
    }
    return Linking::Held;
}

}  // namespace

std::string lineName(const std::string& node)
{
    return node.starts_with(devicesFolder) ? node.substr(devicesFolder.size()) : node;
}

std::filesystem::path lockFilePath(const std::string& node)
{
    return lockFolder() / lockFileName(node);
}

std::optional<pid_t> lockFileHolder(const std::string& node)
{
    const std::optional<pid_t> pid = pidIn(lockFilePath(node));
    return pid && alive(*pid) ? pid : std::nullopt;
}

std::optional<pid_t> staleLockHolder(const std::string& node)
{
    const std::filesystem::path path = lockFilePath(node);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const std::optional<pid_t> pid = pidIn(fd);
    const bool stale = pid && alive(*pid) && lookAt(fd, path, node) == Found::Stale;
    ::close(fd);
    return stale ? pid : std::nullopt;
}

std::optional<LockFile> LockFile::take(const std::string& node)
{
    const std::filesystem::path path = lockFilePath(node);
    const std::optional<std::filesystem::path> ownId = ownIdFile(path.parent_path());
    if (!ownId)
        return LockFile({});
    const Linking linking = linkAs(*ownId, path, node);
    ::unlink(ownId->c_str());
    switch (linking) {
    case Linking::Taken: return LockFile(path);
    case Linking::Held: return std::nullopt;
    case Linking::Impossible: return LockFile({});
    }
    return std::nullopt;
}

LockFile::~LockFile()
{
    // Only our own: a lock file another process made after a takeover stays.
    if (!path.empty() && pidIn(path) == ::getpid())
        ::unlink(path.c_str());
}
