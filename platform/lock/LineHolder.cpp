/*
 * Finds which process holds a serial line and words it for the operator. The lock file is asked
 * first; only when it names no live process is the kernel's table of flocks searched for the
 * node's device and inode. The command name is an extra, left out of the texts when it is empty.
 */
#include "platform/lock/LineHolder.h"

#include "platform/lock/LineLock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The process holding a flock on the file with this device and inode, as /proc/locks
// lists it: "1: FLOCK  ADVISORY  WRITE 4242 00:05:1234 0 EOF" (a waiter's line has "->").
std::optional<pid_t> flockHolder(const struct stat& file)
{
    std::ifstream locks("/proc/locks");
    // Written just as the table writes it, device numbers in hex and inode in decimal, so that
    // plain text comparison works: major 0, minor 5, inode 1234 give "00:05:1234".
    char inode[64];
    std::snprintf(inode, sizeof inode, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, id;
        long pid = 0;
        // On a waiter's line "->" shifts the fields by one, so the process id is read from a word,
        // which fails, and the line is skipped.
        if (fields >> number >> kind >> mode >> access >> pid >> id && kind == "FLOCK" && id == inode && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

// If the process has ended meanwhile, nothing is read and the name stays empty.
std::string commandOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(comm, command);
    return command;
}

}  // namespace

std::optional<LineHolder> lineHolder(const std::string& node)
{
    std::optional<pid_t> pid = lockFileHolder(node);
    if (struct stat file{}; !pid && ::stat(node.c_str(), &file) == 0)
        pid = flockHolder(file);
    if (!pid)
        return std::nullopt;
    return LineHolder{*pid, commandOf(*pid)};
}

std::optional<std::string> ignoredLockText(const std::string& node, const std::string& serial)
{
    // Set only for a process still alive, so its name can usually be read.
    const std::optional<pid_t> pid = staleLockHolder(node);
    if (!pid)
        return std::nullopt;
    std::string text = lineName(node) + " (" + serial + "): the lock file of process " + std::to_string(*pid);
    if (const std::string command = commandOf(*pid); !command.empty())
        text += " (" + command + ")";
    return text + " is ignored: the process does not have the line open";
}

std::string inUseText(const std::string& node, const std::string& serial, const LineHolder& holder)
{
    std::string text = lineName(node) + " (" + serial + ") is in use by process " + std::to_string(holder.pid);
    if (!holder.command.empty())
        text += " (" + holder.command + ")";
    return text;
}
