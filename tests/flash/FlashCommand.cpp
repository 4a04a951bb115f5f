#include "tests/flash/FlashCommand.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace flashtest {
namespace {

using namespace std::chrono_literals;

// A run on the virtual clock ends in well under a second; one paced in real time
// takes a few. Past this the program hangs, and the test says so.
constexpr auto RunLimit = 60s;
constexpr auto PollInterval = 5ms;
// As shells report it: a program ended by SIGINT, signal 2, gives 130.
constexpr int SignalExitBase = 128;

// An instrumented program needs its sanitizer runtimes ahead of any preloaded library.
std::string preloadFor(const std::string& program, bool simulator)
{
    std::string preload;
    if (FILE* ldd = ::popen(("ldd " + program).c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, ldd)) {
            const std::string text(line);
            if (text.find("libasan") == std::string::npos && text.find("libubsan") == std::string::npos &&
                text.find("libtsan") == std::string::npos)
                continue;
            // From "libasan.so => /lib/libasan.so (0x7f00)" this takes "/lib/libasan.so": three
            // characters past the arrow, up to the space before the bracket. A line without an
            // arrow adds nothing.
            const std::size_t arrow = text.find("=> ");
            const std::size_t end = text.find(" (", arrow);
            if (arrow != std::string::npos && end != std::string::npos)
                preload += text.substr(arrow + 3, end - arrow - 3) + " ";
        }
        ::pclose(ldd);
    }
    // The simulator comes last, behind the runtimes, each of which ends in a space as separator.
    return simulator ? preload + SIM_LIBRARY : preload;
}

// "FT_Write(h3, 2) = 0 -> 2" -> "h3"
std::string handleOf(const std::string& line)
{
    // In the example '(' is at 8 and ',' at 11, so two characters from 9 are taken. A call with
    // one argument ends at ')' instead. The line must contain a '('.
    const std::size_t open = line.find('(');
    const std::size_t end = line.find_first_of(",)", open);
    return line.substr(open + 1, end - open - 1);
}

}  // namespace

std::string contentsOf(const std::filesystem::path& path)
{
    // A file that is missing reads as an empty text, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

DriverLog DriverLog::parse(const std::vector<std::string>& lines)
{
    DriverLog log;
    log.lines = lines;
    std::string lastWriteHandle;
    for (const std::string& line : lines) {
        // A frame line names no handle: it belongs to the latest FT_Write above it, so the lines
        // must be parsed in the order they were logged.
        if (line.starts_with("> ")) {
            log.frames[lastWriteHandle].push_back(line.substr(2));
        } else if (line.starts_with("FT_Open(") || line.starts_with("FT_OpenEx(")) {
            // Only an open that logged a handle counts as opened.
            if (const std::size_t arrow = line.find(" -> "); arrow != std::string::npos)
                log.opened.push_back(line.substr(arrow + 4));
        } else if (line.starts_with("FT_Close(")) {
            ++log.closes[handleOf(line)];
        } else if (line.starts_with("FT_Write(")) {
            lastWriteHandle = handleOf(line);
        }
    }
    return log;
}

::testing::AssertionResult eachHandleClosedOnce(const DriverLog& log)
{
    // Comparing whole maps catches a handle left open, one closed twice and one closed without
    // having been opened.
    std::map<std::string, int> expected;
    for (const std::string& handle : log.opened)
        expected[handle] = 1;
    if (log.closes == expected)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "closes per handle:";
    for (const auto& [handle, closes] : log.closes)
        failure << ' ' << handle << "=" << closes;
    failure << "; opened:";
    for (const std::string& handle : log.opened)
        failure << ' ' << handle;
    return failure;
}

void FlashCommand::writeFile(const std::string& name, const Image& bytes) const
{
    std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FlashCommand::logLines() const
{
    // Called while the program runs, this may find no log yet, which gives no lines, or a last
    // line still being written.
    std::ifstream log(file("driver.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

pid_t FlashCommand::start(const std::vector<std::string>& arguments, int output)
{
    std::filesystem::remove(file("driver.log"));
    std::map<std::string, std::string> variables{{"T728K_SIM_CLOCK", "virtual"}};
    for (char** variable = environ; *variable; ++variable) {
        const std::string text(*variable);
        const std::size_t equals = text.find('=');
        if (!text.starts_with("T728K_") && equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment)
        variables[name] = value;
    variables["T728K_SIM_LOG"] = file("driver.log").string();
    variables["LD_PRELOAD"] = preloadFor(program, preloadSimulator);

    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> assignments;
    assignments.reserve(variables.size());
    for (const auto& [name, value] : variables)
        assignments.push_back(name + "=" + value);
    std::vector<char*> envp;
    envp.reserve(assignments.size() + 1);
    for (std::string& assignment : assignments)
        envp.push_back(assignment.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.path().c_str());
    if (standardInput >= 0)
        posix_spawn_file_actions_adddup2(&actions, standardInput, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t process = 0;
    const int failed = ::posix_spawn(&process, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + program);
    return process;
}

Finished FlashCommand::finish(pid_t process)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    // WNOHANG gives 0 while the child runs; the call that sees it end also reaps it, so finish()
    // can be used once per process.
    while (::waitpid(process, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(process, SIGKILL);
            ::waitpid(process, &status, 0);
            ADD_FAILURE() << program << " did not end within " << RunLimit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : SignalExitBase + WTERMSIG(status);
    return {exitStatus, contentsOf(file("stdout")), contentsOf(file("stderr"))};
}

Finished FlashCommand::run(const std::vector<std::string>& arguments)
{
    return finish(start(arguments));
}

std::string FlashCommand::errorsSoFar() const
{
    return contentsOf(file("stderr"));
}

Finished FlashCommand::runWatching(const std::vector<std::string>& arguments,
                                   const std::function<bool(pid_t, const std::vector<std::string>&)>& whileRunning)
{
    const pid_t process = start(arguments);
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    // The callback returns true to go on watching. The child is not reaped until finish(), so its
    // process id stays valid for a signal even if it has already ended.
    while (whileRunning(process, logLines()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(PollInterval);
    return finish(process);
}

Finished FlashCommand::interruptAfterCloses(const std::vector<std::string>& arguments, std::size_t closes)
{
    return runWatching(arguments, [closes](pid_t process, const std::vector<std::string>& lines) {
        // Counts handles that were closed, not close calls: two closes of h1 count as one.
        if (DriverLog::parse(lines).closes.size() < closes)
            return true;
        ::kill(process, SIGINT);
        return false;
    });
}

Finished FlashCommand::runClosingOutputAfter(const std::vector<std::string>& arguments, std::size_t lines)
{
    int ends[2];
    // Close-on-exec keeps the child from inheriting the reading end; holding it, the child would
    // never find its output closed. The copy made on its standard output stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    const int reader = ends[0];
    // The parent's writing end is closed right after the start, or the read below would not see
    // the end of the output when the program exits.
    const pid_t process = start(arguments, ends[1]);
    ::close(ends[1]);
    std::string taken;
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    while (std::ranges::count(taken, '\n') < static_cast<std::ptrdiff_t>(lines) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{reader, POLLIN, 0};
        // A short wait instead of a blocking read, so that a silent program still meets the
        // deadline.
        if (::poll(&ready, 1, static_cast<int>(PollInterval.count())) <= 0)
            continue;
        char byte;
        // One byte at a time, so exactly the lines asked for are taken before the pipe is closed.
        if (::read(reader, &byte, 1) != 1)
            break;  // the program ended
        taken += byte;
    }
    ::close(reader);
    Finished finished = finish(process);
    // Replaces what finish() read from the file "stdout", which this run did not write.
    finished.out = taken;
    return finished;
}

}  // namespace flashtest
