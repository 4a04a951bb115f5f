// The UUCP lock file of a serial line, the lock that terminal programs (minicom,
// picocom, screen ...) and other serial tools honour: "LCK..ttyUSB0" in /run/lock,
// holding the holder's process id as ten ASCII characters and a line end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// Names another lock folder than /run/lock, e.g. a test's own.
inline constexpr const char* lockFolderVariable = "T728K_LOCK_DIR";

// The line's name as the system shows it: its node without "/dev/", e.g. "ttyUSB0".
std::string lineName(const std::string& node);

// Where the lock file of the line at `node` lies, e.g. /run/lock/LCK..ttyUSB0.
std::filesystem::path lockFilePath(const std::string& node);

// The live process that the line's lock file names; nothing when there is no such
// file, or the process it names is gone.
std::optional<pid_t> lockFileHolder(const std::string& node);

// The live process whose lock file on the line is stale all the same: the lock is older
// than a few seconds, and the process's open files, which we may read, show it has the
// line neither open nor is about to open it. The next open takes that lock over (or
// goes under its flock alone where it may not remove it). Nothing for a missing or held
// lock file, or one whose process is gone.
std::optional<pid_t> staleLockHolder(const std::string& node);

// The line's lock file while this process holds it; removed when the LockFile goes.
class LockFile {
public:
    // Nothing when a live process holds the line's lock file, or the file holds no
    // process id. A stale lock file (its process gone, or left the line) is taken over. Where no lock file can be made (no writable
    // lock folder), an empty LockFile: the line goes under its other locks alone.
    static std::optional<LockFile> take(const std::string& node);

    ~LockFile();
    LockFile(LockFile&& other) noexcept : path(std::exchange(other.path, {})) {}
    LockFile& operator=(LockFile&&) = delete;

private:
    explicit LockFile(std::filesystem::path path) : path(std::move(path)) {}

    std::filesystem::path path;  // empty: no lock file taken
};
