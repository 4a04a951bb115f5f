// A shift at a flashing station: 64 simulated USB ports (or --ports N), on each a 16-page module
// plugged in, flashed, pulled and the next one plugged in, the lines paced in real
// time at 19200 baud. Runs the real program (t728k-flash --watch, or the station
// window) with the simulated driver library preloaded, interrupts it at the end of
// the shift and reads its log. Prints, from that one run:
//   modules per hour against the ideal, a module every line time + swap time per port;
//   the reaction, from plug-in to the run's start (its first frame follows at once:
//     the connect's driver calls take no line time);
//   CPU time over wall time of the whole program, and its peak memory.
//
//   station_bench [--ports N] [--scans] SIM_LIBRARY SHIFT_SECONDS PROGRAM [ARGUMENT...]
// --scans runs the shift a second time with --scan required, each module's label typed on
// the program's standard input just before its plug-in, at a scanner's speed, and sets the
// two against each other.
// The program gets its arguments and then "--log shift.log", in a scratch folder
// holding the image T728K_01.ccy. A runner goes before it (build-windows/wine-run
// t728k-flash.exe, absolute paths: it starts in the scratch folder), and with a
// Windows program SIM_LIBRARY is usbdriver_sim.dll (bench/SimDriver.h); the CPU time
// and memory are then the runner's process's (wine's runs the program in it).
#include "bench/LineTime.h"
#include "bench/ScannerTyping.h"
#include "bench/SimDriver.h"
#include "platform/cli/LastResort.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int DefaultPorts = 64;
constexpr int Pages = 16;
constexpr double SwapSeconds = 2.0;  // from a run's end to the next module's plug-in
constexpr double PullSeconds = 1.0;  // of the swap: from a run's end to the module's pull
constexpr double RateGoal = 0.98;
constexpr double ReactionGoalMs = 300;
constexpr double MemoryGoalMiB = 64;
constexpr double KiBPerMiB = 1024;

struct Module {
    int port;
    double plugAt;  // seconds on the plug clock
};

std::string portPath(int port)
{
    return std::to_string(1 + port / 15) + "-" + std::to_string(port % 15 + 1);
}

// Each port's modules one after another, a module every line time + swap time; the
// ports' first plug-ins spread over one cycle, as operators do not move in step.
std::vector<Module> schedule(int ports, double shiftSeconds, double cycle, std::string& devices)
{
    std::vector<Module> modules;
    for (int port = 0; port < ports; ++port)
        for (double plugAt = cycle * port / ports; plugAt + cycle <= shiftSeconds; plugAt += cycle) {
            char entry[160];
            std::snprintf(entry, sizeof entry, "%sZelkoran PortLink:M%04zu:port=%s:plug-at=%.3f:unplug-at=%.3f",
                          modules.empty() ? "" : ",", modules.size(), portPath(port).c_str(), plugAt,
                          plugAt + cycle - SwapSeconds + PullSeconds);
            devices += entry;
            modules.push_back({port, plugAt});
        }
    return modules;
}

double isoSeconds(const std::string& iso)
{
    std::tm time{};
    int milliseconds = 0;
    const int fields = std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &time.tm_year, &time.tm_mon, &time.tm_mday,
                                   &time.tm_hour, &time.tm_min, &time.tm_sec, &milliseconds);
    if (fields != 7)
        throw std::runtime_error("a log record's time is not an ISO 8601 UTC time: " + iso);
    time.tm_year -= 1900;
    time.tm_mon -= 1;
    return static_cast<double>(timegm(&time)) + milliseconds / 1000.0;
}

struct Shift {
    std::size_t plugged = 0;
    int flashed = 0;
    int misnamed = 0;  // flashed runs whose record names another module than its label's
    int exitStatus = 0;
    double rate = 0;
    std::vector<double> reactions;       // sorted, seconds
    std::vector<double> laterReactions;  // of the modules plugged in after the first cycle: the start-up behind
    double cpu = 0;
    double wall = 0;
    double peakMiB = 0;
};

double medianMs(const std::vector<double>& sorted)
{
    return sorted.empty() ? 0 : sorted[sorted.size() / 2] * 1000;
}

double worstMs(const std::vector<double>& sorted)
{
    return sorted.empty() ? 0 : sorted.back() * 1000;
}

// One shift of `arguments` (the program first) on `ports`; with `scans`, a label typed on its
// standard input before every module.
Shift runShift(const std::string& simLibrary, int ports, double shiftSeconds, std::vector<std::string> arguments,
               bool scans)
{
    const double cycle = lineSeconds(Pages) + SwapSeconds;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("station-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream image(folder / "T728K_01.ccy", std::ios::binary);
        for (int i = 0; i < Pages * static_cast<int>(PageSize); ++i)
            image.put(static_cast<char>(i * 7));
    }
    std::string devices;
    const std::vector<Module> modules = schedule(ports, shiftSeconds, cycle, devices);

    // The plug clock reads 0 as the program starts: its start-up counts against the reaction.
    const double spawnedAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<std::string> assignments;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string(*variable).starts_with("T728K_") && !std::string(*variable).starts_with("LD_PRELOAD="))
            assignments.emplace_back(*variable);
    assignments.push_back(simulatedDriverSetting(simLibrary));
    assignments.push_back("T728K_SIM_CLOCK=realtime");
    assignments.push_back("T728K_SIM_DEVICES=" + devices);
    assignments.push_back("T728K_SIM_PLUG_EPOCH=" + std::to_string(spawnedAt));
    std::vector<char*> envp;
    envp.reserve(assignments.size() + 1);
    for (std::string& assignment : assignments)
        envp.push_back(assignment.data());
    envp.push_back(nullptr);
    arguments.insert(arguments.end(), {"--log", "shift.log"});
    if (scans)
        arguments.insert(arguments.end(), {"--scan", "required"});
    std::vector<char*> args;
    args.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);

    int labels[2] = {-1, -1};
    if (scans && ::pipe2(labels, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the labels");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (scans)
        posix_spawn_file_actions_adddup2(&actions, labels[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto began = std::chrono::steady_clock::now();
    pid_t process = 0;
    if (::posix_spawn(&process, arguments[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    posix_spawn_file_actions_destroy(&actions);
    std::thread typist;
    if (scans) {
        ::close(labels[0]);
        std::vector<double> plugAt;
        std::ranges::transform(modules, std::back_inserter(plugAt), &Module::plugAt);
        typist = std::thread([&, plugAt] { typeLabels(labels[1], plugAt, spawnedAt, cycle / ports); });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(shiftSeconds));
    ::kill(process, SIGINT);
    int status = 0;
    rusage usage{};
    ::wait4(process, &status, 0, &usage);
    Shift shift;
    shift.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (typist.joinable()) {
        typist.join();  // its last label was due before the shift's end
        ::close(labels[1]);
    }

    // Each flashed module's run against its plug-in, by serial number.
    std::ifstream log(folder / "shift.log");
    double cycles = 0;  // plug-in to run end, plus the swap, over the flashed modules
    for (std::string text; std::getline(log, text);) {
        const nlohmann::json record = nlohmann::json::parse(text);
        if (record["result"] != "flashed")
            continue;
        const std::size_t number = std::stoul(record["adapter"]["serial"].get<std::string>().substr(1));
        const double started = isoSeconds(record["time"]) - spawnedAt;
        const double plugAt = modules.at(number).plugAt;
        shift.reactions.push_back(started - plugAt);
        if (plugAt >= cycle)
            shift.laterReactions.push_back(started - plugAt);
        cycles += started + record["seconds"].get<double>() - plugAt + SwapSeconds;
        if (scans && record.value("module", std::string()) != labelOf(number))
            ++shift.misnamed;
        ++shift.flashed;
    }
    std::filesystem::remove_all(folder);
    std::ranges::sort(shift.reactions);
    std::ranges::sort(shift.laterReactions);
    shift.plugged = modules.size();
    shift.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    shift.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    shift.peakMiB = static_cast<double>(usage.ru_maxrss) / KiBPerMiB;
    shift.rate = shift.flashed > 0 ? cycle / (cycles / shift.flashed) : 0;
    return shift;
}

int bench(int argc, char** argv)
{
    int ports = DefaultPorts;
    bool compareScans = false;
    for (bool option = true; option && argc > 1;) {
        const std::string word = argv[1];
        if (word == "--ports" && argc > 2) {
            ports = std::atoi(argv[2]);
            argc -= 2;
            argv += 2;
        } else if (word == "--scans") {
            compareScans = true;
            --argc;
            ++argv;
        } else {
            option = false;
        }
    }
    if (argc < 4 || ports < 1) {
        std::fprintf(stderr, "usage: station_bench [--ports N] [--scans] SIM_LIBRARY SHIFT_SECONDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::string simLibrary = std::filesystem::absolute(argv[1]).string();
    const double shiftSeconds = std::atof(argv[2]);
    std::vector<std::string> arguments(argv + 3, argv + argc);
    arguments[0] = std::filesystem::absolute(arguments[0]).string();
    const double cycle = lineSeconds(Pages) + SwapSeconds;

    const Shift shift = runShift(simLibrary, ports, shiftSeconds, arguments, false);
    std::string command;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        command += (i ? " " : "") + arguments[i];
    std::printf("station shift: %d ports, %d-page modules, line %.2f s + swap %.1f s, %.0f s paced in real time: %s\n",
                ports, Pages, lineSeconds(Pages), SwapSeconds, shiftSeconds, command.c_str());
    std::printf("  modules flashed     %d of %zu plugged in (exit status %d)\n", shift.flashed, shift.plugged,
                shift.exitStatus);
    std::printf("  modules per hour    %.3f of the ideal (goal >= %.2f): %.0f per hour at %d ports\n", shift.rate,
                RateGoal, shift.rate * ports * 3600 / cycle, ports);
    std::printf("  reaction            median %.0f ms, worst %.0f ms, plug-in to run start (goal <= %.0f ms)\n",
                medianMs(shift.reactions), worstMs(shift.reactions), ReactionGoalMs);
    std::printf("    after the first cycle  median %.0f ms, worst %.0f ms (%zu modules; the program's start-up behind)\n",
                medianMs(shift.laterReactions), worstMs(shift.laterReactions), shift.laterReactions.size());
    std::printf("  CPU over wall       %.2f %% of one core (%.2f s in %.1f s)\n", 100 * shift.cpu / shift.wall,
                shift.cpu, shift.wall);
    std::printf("  peak memory         %.1f MiB (goal <= %.0f MiB)\n", shift.peakMiB, MemoryGoalMiB);
    if (!compareScans)
        return 0;

    // The same shift again, a label scanned just before every module: what scanning costs the line.
    const Shift scanned = runShift(simLibrary, ports, shiftSeconds, arguments, true);
    std::printf("the same shift with --scan required, a %zu-byte label typed before each module at %.0f ms a label:\n",
                LabelBytes, LabelBytes * ScannerByteTime.count() / 1000.0);
    std::printf("  modules flashed     %d of %zu plugged in, %d named by another label\n", scanned.flashed,
                scanned.plugged, scanned.misnamed);
    std::printf("  modules per hour    %.3f of the ideal, %.3f of the shift without scans\n", scanned.rate,
                shift.rate > 0 ? scanned.rate / shift.rate : 0);
    std::printf("  reaction            median %.0f ms, worst %.0f ms; median %.2f times the shift's without scans\n",
                medianMs(scanned.reactions), worstMs(scanned.reactions),
                medianMs(shift.reactions) > 0 ? medianMs(scanned.reactions) / medianMs(shift.reactions) : 0);
    std::printf("  CPU over wall       %.2f %% of one core\n", 100 * scanned.cpu / scanned.wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("station_bench", 1, [&] { return bench(argc, argv); });
}
