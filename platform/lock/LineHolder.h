// Who holds a serial line, for a front end whose open the driver refused: the
// driver functions return only a status, so the front end looks itself.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct LineHolder {
    pid_t pid;
    std::string command;  // the process's name, "" when it cannot be read
};

// The process that holds the line at `node` by its UUCP lock file or, for
// programs that take no lock file, by flock; nothing when neither names one.
std::optional<LineHolder> lineHolder(const std::string& node);

// Where the line's lock file is stale though its process lives (staleLockHolder), what
// a run that takes the line tells: "ttyUSB0 (PL0001): the lock file of process 4242
// (sleep) is ignored: the process does not have the line open".
std::optional<std::string> ignoredLockText(const std::string& node, const std::string& serial);

// "ttyUSB0 (PL0001) is in use by process 4242 (t728k-station)".
std::string inUseText(const std::string& node, const std::string& serial, const LineHolder& holder);
