// Runs the built t728k-flash as its own process, in a scratch folder, with the
// simulated driver library preloaded (unless told not to), and reads back what it
// printed, its exit status and the simulated adapter's log of every driver call.
#pragma once

#include "tests/support/Conversation.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace flashtest {

// What one run of the program left behind.
struct Finished {
    int exitStatus = -1;  // the signal number + 128 when a signal ended it
    std::string out;      // standard output
    std::string err;      // standard error
};

// The simulated adapter's log of one run, by handle ("h1", "h2" ...).
struct DriverLog {
    std::vector<std::string> lines;                          // every line as written
    std::vector<std::string> opened;                         // handles in the order opened
    std::map<std::string, int> closes;                       // FT_Close calls per handle
    std::map<std::string, std::vector<std::string>> frames;  // bytes of each write taken

    bool anyCall() const { return !lines.empty(); }
    static DriverLog parse(const std::vector<std::string>& lines);
};

class FlashCommand {
public:
    // A file in the scratch folder.
    std::filesystem::path file(const std::string& name) const { return scratch.path() / name; }
    void writeFile(const std::string& name, const Image& bytes) const;

    // The simulated adapter's environment for the next runs: T728K_SIM_DEVICES and the
    // like; T728K_SIM_LOG always names this fixture's log, T728K_SIM_CLOCK is virtual
    // unless set here.
    std::map<std::string, std::string> environment;
    // The program the next runs start: t728k-flash, or another one of the project's.
    std::string program = FLASH_PROGRAM;
    // Whether the next runs have the simulated driver library preloaded, or load their own.
    bool preloadSimulator = true;
    // The next runs' standard input (the read end of a test's pipe); /dev/null where none.
    int standardInput = -1;

    // Runs the program to its end with these arguments; stops the test on a hang.
    Finished run(const std::vector<std::string>& arguments);
    // Runs it and calls `whileRunning` with its process id and the log so far, every
    // few milliseconds of real time until it returns false; then waits for the end.
    Finished runWatching(const std::vector<std::string>& arguments,
                         const std::function<bool(pid_t, const std::vector<std::string>&)>& whileRunning);
    // Runs it and interrupts it (SIGINT) once `closes` adapters have been released, as
    // an operator ends a station's shift.
    Finished interruptAfterCloses(const std::vector<std::string>& arguments, std::size_t closes);
    // Runs it with standard output into a pipe whose reader takes `lines` lines (none:
    // closes it at once) and goes away, as `| head -n 1` does; `out` holds what it took.
    Finished runClosingOutputAfter(const std::vector<std::string>& arguments, std::size_t lines);

    // What the program has written on standard error so far.
    std::string errorsSoFar() const;
    // The log lines written so far.
    std::vector<std::string> logLines() const;
    DriverLog driverLog() const { return DriverLog::parse(logLines()); }

private:
    // Standard output to `output` where given, to a file otherwise.
    pid_t start(const std::vector<std::string>& arguments, int output = -1);
    Finished finish(pid_t process);

    ScratchFolder scratch;
};

std::string contentsOf(const std::filesystem::path& path);
// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// Every handle opened was closed exactly once, and nothing else was closed.
::testing::AssertionResult eachHandleClosedOnce(const DriverLog& log);

}  // namespace flashtest
