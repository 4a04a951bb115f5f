/*
 * Starts a program with posix_spawn, polls for its end and turns its wait status into one number,
 * and reads back the whole lines it has written so far. A nonzero pid means the child is not
 * reaped yet: interrupt and reap both test it and reap clears it, so the destructor's two calls do
 * nothing more once a caller has reaped.
 */
#include "bench/linefollow/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace linefollow {
namespace {

using Clock = std::chrono::steady_clock;

// Finer than a wait's look, for a program's end: an add is timed from it.
constexpr auto ReapLook = std::chrono::milliseconds{1};

// The pointers go into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are used; the null at the end is where posix_spawn stops reading.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Process::Process(std::vector<std::string> command, std::vector<std::string> environment,
                 const std::filesystem::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int failed = ::posix_spawn(&pid, command.front().c_str(), &actions, nullptr, pointersTo(command).data(),
                                     pointersTo(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + command.front());
}

Process::~Process()
{
    interrupt();
    reap(Clock::now() + StopLimit);
}

void Process::interrupt() const
{
    // kill with pid 0 would signal the bench's own process group.
    if (pid)
        ::kill(pid, SIGINT);
}

int Process::reap(Clock::time_point deadline)
{
    int status = 0;
    if (!pid)
        return exitStatus;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // A child past the deadline is killed, then waited for without WNOHANG so that it is
        // reaped; its status comes out as 128 + 9 = 137.
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(ReapLook);
    }
    pid = 0;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& settings)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text(*variable);
        // The name keeps its '=', so a setting "PATH=..." replaces PATH but leaves PATHEXT alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        if (!name.starts_with("T728K_") && !name.starts_with("PG") &&
            std::ranges::none_of(settings, [&](const std::string& set) { return set.starts_with(name); }))
            environment.push_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

std::vector<std::string> writtenLines(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string written = text.str();
    std::vector<std::string> lines;
    // With no line end yet, rfind gives npos and npos + 1 wraps to 0: no lines, as for a file that
    // cannot be opened. "a\nb" gives just "a".
    std::istringstream whole(written.substr(0, written.rfind('\n') + 1));
    for (std::string line; std::getline(whole, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace linefollow
