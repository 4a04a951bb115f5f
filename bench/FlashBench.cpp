// A production station: t728k-flash --all on 1, 16 and 64 adapters at once, each
// line paced in real time at 19200 baud, a 16-page image each. Runs the real
// executable and measures its process alone from outside (wait4): wall time against
// one adapter's line time, CPU time over wall time, peak memory.
//
//   flash_bench PROGRAM --sim SIM_LIBRARY     simulated adapters: the simulated
//                                             library preloaded, paced in process
//   flash_bench PROGRAM --serial PEER         the serial library, on the ports that
//                                             PEER (pty_boot_loaders) serves from a
//                                             process of its own, named in T728K_PORTS
//   flash_bench PROGRAM.exe --wine WINE_RUN   the Windows build under wine (WINE_RUN,
//                                             the build tree's cmake/wine-run.in) on its
//                                             simulated DLL, 1 and 16 adapters; the wall
//                                             time includes wine's own start and end
#include "bench/LineTime.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Pages = 16;
constexpr int Stations[] = {1, 16, 64};
constexpr int WineStations[] = {1, 16};
constexpr double KiBPerMiB = 1024;

struct Goals {
    double wall;  // times one adapter's line time
    double cpu;   // of one core, over the wall time
    double memoryMiB;
};
// The simulated lines pace themselves inside the process, which costs it CPU time.
constexpr Goals SimulatedGoals{1.02, 0.02, 32};
constexpr Goals SerialGoals{1.02, 0.01, 16};
// Wine's loader and its emulated system calls cost a Windows program more of everything.
constexpr Goals WineGoals{1.03, 0.05, 96};  // wine's own libraries are most of the memory, 40 to 65 MiB here

enum class Driver { Simulated, Serial, Wine };

struct Measured {
    int exitStatus;
    double wallSeconds;
    double cpuSeconds;
    double peakMiB;
};

std::string simulatedDevices(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + (i % 2 ? "Zelkoran WireBridge" : "Zelkoran PortLink");
    return list;
}

// Named ports, each a Zelkoran adapter with a serial number of its own.
std::string namedPorts(const std::vector<std::string>& paths)
{
    std::string list;
    char serial[32];  // room for any count the format can print
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::snprintf(serial, sizeof serial, "PTY%04zu", i + 1);
        list += (i ? "," : "") + paths[i] + (i % 2 ? "=Zelkoran WireBridge=" : "=Zelkoran PortLink=") + serial;
    }
    return list;
}

// This process's environment without the program's own variables and preloads, and `added`.
std::vector<std::string> environmentWith(const std::vector<std::string>& added)
{
    std::vector<std::string> assignments;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string(*variable).starts_with("T728K_") && !std::string(*variable).starts_with("LD_PRELOAD="))
            assignments.emplace_back(*variable);
    assignments.insert(assignments.end(), added.begin(), added.end());
    return assignments;
}

// Runs `command` (its program, then its arguments) in `folder`, measured from outside.
Measured run(std::vector<std::string> command, const std::filesystem::path& folder, std::vector<std::string> environment)
{
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& assignment : environment)
        envp.push_back(assignment.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string& program = command.front();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The progress lines a production line's log would get, and the results.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto before = std::chrono::steady_clock::now();
    pid_t process = 0;
    if (::posix_spawn(&process, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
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

// The peer program serving `count` pseudo-terminals, while it lives.
class PeerProcess {
public:
    PeerProcess(const std::string& program, int count)
    {
        int output[2];
        if (::pipe(output) != 0)
            fail(program);
        std::string programText = program, countText = std::to_string(count);
        char* argv[] = {programText.data(), countText.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const int started = ::posix_spawn(&process, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (started != 0)
            fail(program);
        FILE* lines = ::fdopen(output[0], "r");
        char path[256];
        while (static_cast<int>(paths.size()) < count && std::fgets(path, sizeof path, lines))
            paths.emplace_back(path, std::strcspn(path, "\n"));
        // Only read from: closing it cannot lose anything.
        (void)std::fclose(lines);
        if (static_cast<int>(paths.size()) != count)
            fail(program);
    }
    ~PeerProcess()
    {
        ::kill(process, SIGTERM);
        ::waitpid(process, nullptr, 0);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    std::vector<std::string> paths;  // the ends the program opens

private:
    [[noreturn]] static void fail(const std::string& program)
    {
        std::fprintf(stderr, "flash_bench: %s gave no pseudo-terminals\n", program.c_str());
        std::exit(1);
    }

    pid_t process = 0;
};

std::optional<Driver> driverNamed(std::string_view option)
{
    if (option == "--sim")
        return Driver::Simulated;
    if (option == "--serial")
        return Driver::Serial;
    if (option == "--wine")
        return Driver::Wine;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Driver> driver = argc == 4 ? driverNamed(argv[2]) : std::nullopt;
    if (!driver) {
        std::fprintf(stderr, "usage: flash_bench PROGRAM --sim SIM_LIBRARY | PROGRAM --serial PEER | PROGRAM.exe --wine WINE_RUN\n");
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
    const Goals goals = *driver == Driver::Serial ? SerialGoals : *driver == Driver::Wine ? WineGoals : SimulatedGoals;
    const char* what = *driver == Driver::Serial ? "the serial library on pseudo-terminals served by another process"
                       : *driver == Driver::Wine ? "the Windows build under wine on its simulated library"
                                                 : "the simulated library";
    std::printf("t728k-flash --all, %d pages each, lines paced in real time at 19200 baud, %s\n", Pages, what);
    std::printf("one adapter's line time %.3f s (10 bits a character, both directions, + 2 s flush)\n", line);
    // The program starts in the scratch folder: the paths must not depend on where this one runs.
    const std::string program = std::filesystem::absolute(argv[1]), helper = std::filesystem::absolute(argv[3]);
    const auto simulated = [&](int adapters) {
        return run(*driver == Driver::Wine ? std::vector<std::string>{helper, program, "--all"}
                                           : std::vector<std::string>{program, "--all"},
                   folder,
                   environmentWith({*driver == Driver::Wine ? "T728K_DRIVER=sim" : "LD_PRELOAD=" + helper,
                                    "T728K_SIM_CLOCK=realtime", "T728K_SIM_DEVICES=" + simulatedDevices(adapters)}));
    };
    if (*driver == Driver::Wine) {
        const Measured start = simulated(0);
        std::printf("in each wall time below, wine's own start and end (alone, with no adapter): wall %.3f s, CPU %.3f s\n",
                    start.wallSeconds, start.cpuSeconds);
    }
    std::printf("\nadapters  exit  wall s   wall/line  goal   CPU s   CPU/wall  goal   peak MiB  goal\n");
    bool met = true;
    for (const int adapters : *driver == Driver::Wine ? std::span<const int>(WineStations) : std::span<const int>(Stations)) {
        Measured m{};
        if (*driver == Driver::Serial) {
            const PeerProcess peer(helper, adapters);
            m = run({program, "--all"}, folder, environmentWith({"T728K_PORTS=" + namedPorts(peer.paths)}));
        } else {
            m = simulated(adapters);
        }
        const bool good = m.exitStatus == 0 && m.wallSeconds / line <= goals.wall &&
                          m.cpuSeconds / m.wallSeconds <= goals.cpu && m.peakMiB <= goals.memoryMiB;
        met = met && good;
        std::printf("%8d  %4d  %7.3f  %9.4f  %.2f  %6.3f  %7.2f%%  %.0f%%    %8.1f  %.0f%s\n", adapters, m.exitStatus,
                    m.wallSeconds, m.wallSeconds / line, goals.wall, m.cpuSeconds, 100 * m.cpuSeconds / m.wallSeconds,
                    100 * goals.cpu, m.peakMiB, goals.memoryMiB, good ? "" : "  <- goal missed");
    }
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
