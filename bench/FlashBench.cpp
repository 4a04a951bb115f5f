// A production station: t728k-flash on many simulated adapters at once, each line
// paced in real time at 19200 baud, a 16-page image each. Runs the real executable
// with the simulated driver library preloaded and measures it from outside: wall
// time against one adapter's line time, CPU time over wall time, peak memory.
//
//   flash_bench PROGRAM SIM_LIBRARY
#include "bench/LineTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Pages = 16;
constexpr int Stations[] = {1, 16, 64};
constexpr double WallGoal = 1.02;       // times one adapter's line time
constexpr double CpuGoal = 0.02;        // of one core, over the wall time
constexpr double MemoryGoalMiB = 32;
constexpr double KiBPerMiB = 1024;

struct Measured {
    int exitStatus;
    double wallSeconds;
    double cpuSeconds;
    double peakMiB;
};

std::string devices(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + (i % 2 ? "Zelkoran WireBridge" : "Zelkoran PortLink");
    return list;
}

Measured flash(const std::string& program, const std::string& simLibrary, const std::filesystem::path& folder,
               int adapters)
{
    std::vector<std::string> assignments;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string(*variable).starts_with("T728K_") && !std::string(*variable).starts_with("LD_PRELOAD="))
            assignments.emplace_back(*variable);
    assignments.push_back("LD_PRELOAD=" + simLibrary);
    assignments.push_back("T728K_SIM_CLOCK=realtime");
    assignments.push_back("T728K_SIM_DEVICES=" + devices(adapters));
    std::vector<char*> envp;
    for (std::string& assignment : assignments)
        envp.push_back(assignment.data());
    envp.push_back(nullptr);

    std::string programText = program, all = "--all";
    char* argv[] = {programText.data(), all.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The progress lines a production line's log would get, and the results.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto before = std::chrono::steady_clock::now();
    pid_t process = 0;
    if (::posix_spawn(&process, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "flash_bench: cannot start %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(process, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / KiBPerMiB};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: flash_bench PROGRAM SIM_LIBRARY\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("flash-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream image(folder / "T728K_01.ccy", std::ios::binary);
        for (std::size_t i = 0; i < Pages * PageSize; ++i)
            image.put(static_cast<char>(i * 31 + i / PageSize * 7));
    }

    const double line = lineSeconds(Pages);
    std::printf("t728k-flash --all, %d pages each, lines paced in real time at 19200 baud\n", Pages);
    std::printf("one adapter's line time %.3f s (10 bits a character, both directions, + 2 s flush)\n\n", line);
    std::printf("adapters  exit  wall s   wall/line  goal   CPU s   CPU/wall  goal   peak MiB  goal\n");
    bool met = true;
    // The program starts in the scratch folder: the paths must not depend on where this one runs.
    const std::string program = std::filesystem::absolute(argv[1]), simLibrary = std::filesystem::absolute(argv[2]);
    for (const int adapters : Stations) {
        const Measured m = flash(program, simLibrary, folder, adapters);
        const bool good = m.exitStatus == 0 && m.wallSeconds / line <= WallGoal &&
                          m.cpuSeconds / m.wallSeconds <= CpuGoal && m.peakMiB <= MemoryGoalMiB;
        met = met && good;
        std::printf("%8d  %4d  %7.3f  %9.4f  %.2f  %6.3f  %7.2f%%  %.0f%%    %8.1f  %.0f%s\n", adapters, m.exitStatus,
                    m.wallSeconds, m.wallSeconds / line, WallGoal, m.cpuSeconds, 100 * m.cpuSeconds / m.wallSeconds,
                    100 * CpuGoal, m.peakMiB, MemoryGoalMiB, good ? "" : "  <- goal missed");
    }
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
