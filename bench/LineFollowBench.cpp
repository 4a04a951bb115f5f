// A line's release reaching its stations: 16 stations, each a t728k-flash --watch --line
// process with a hub of its own (the simulated driver library preloaded, paced in real
// time), follow one line in a throwaway PostgreSQL cluster while its administrator releases
// with t728k-release. Measured: from `t728k-release add` returning to each station's next
// run with the new image starting (a run's record gives its start as "time"), in two ways,
// a few rounds each, a new set of stations for each way:
//   a module waiting: on each station a module plugged in while the line has no release
//     in force (withdrawn), released half a second later: the release's way alone;
//   modules flowing: on each station a module plugged in every 2 s (two ports taking
//     turns, the stations out of step with each other), one release replacing another:
//     the wait for the next module counts too, up to one plug interval.
// Prints the median and the worst over the stations and the rounds against the goal: at
// most 2 s, plus one module where the modules flow.
//
//   line_follow_bench [--runner RUNNER] SIM_LIBRARY RELEASE_PROGRAM FLASH_PROGRAM [ROUNDS]   (default 4)
// With a runner (build-windows/wine-run), both programs run through it: the Windows ones,
// with SIM_LIBRARY usbdriver_sim.dll (bench/SimDriver.h), against the cluster over TCP.
#include "bench/SimDriver.h"
#include "platform/cli/LastResort.h"
#include "runs/FlashImage.h"
#include "tests/support/PostgresCluster.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Stations = 16;
const std::string Line = "bench";
const std::string AdminPassword = "admin-secret";
const std::string StationPassword = "line-secret";
constexpr double GoalSeconds = 2.0;

// Longer than any wait here should take: past it a station, the server or t728k-release hangs.
constexpr auto Hang = 30s;
constexpr auto Look = 10ms;
// Finer for a program's end: an add is timed from it.
constexpr auto ReapLook = 1ms;
// From the interrupt to a station's end: its runs stopped, its records stored.
constexpr auto StopLimit = 10s;

// Seconds on each station's plug clock, which starts with its process. A module waiting:
// one a round, plugged in once the stations have started and heard of the withdrawal,
// pulled once the release came and its run of one page (2.5 s) ended.
constexpr double FirstWaitingPlug = 4.0;
constexpr double WaitingRound = 6.0;
constexpr double WaitingHeld = 5.0;
constexpr double Settle = 0.5;  // from the plug-in to the release: the station has listed the module
// Modules flowing: a run of 2.5 s fits in the time a port holds its module.
constexpr double PlugEvery = 2.0;
constexpr double FirstFlowPlug = 1.0;
constexpr double FlowHeld = 2 * PlugEvery - 0.5;
constexpr double FlowRound = 8.0;  // modules enough for a round: the release's first run and its end

volatile std::sig_atomic_t interrupted = 0;

// Seconds since 1970, as the run records' times.
double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "2026-12-13T14:20:05.123Z" as seconds since 1970.
double isoSeconds(const std::string& iso)
{
    std::tm time{};
    const char* fraction = ::strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &time);
    if (!fraction || std::strcmp(fraction + std::strspn(fraction, ".0123456789"), "Z") != 0)
        throw std::runtime_error("a run's time is not an ISO 8601 UTC time: " + iso);
    return static_cast<double>(::timegm(&time)) + std::atof(fraction);
}

// Waits until `reached`, looking every few milliseconds; past Hang, fails saying what never came.
void waitFor(const std::string& what, const std::function<bool()>& reached)
{
    for (const auto giveUp = Clock::now() + Hang; !reached(); std::this_thread::sleep_for(Look)) {
        if (interrupted)
            throw std::runtime_error("interrupted");
        if (Clock::now() > giveUp)
            throw std::runtime_error(what + ": not within " + std::to_string(Hang.count()) + " s");
    }
}

void sleepUntil(double wall)
{
    waitFor("the moment planned", [wall] { return now() >= wall; });
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment for a child, without the project's settings or PostgreSQL's,
// then `settings`.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text(*variable);
        const std::string name = text.substr(0, text.find('=') + 1);
        if (!name.starts_with("T728K_") && !name.starts_with("PG") &&
            std::ranges::none_of(settings, [&](const std::string& set) { return set.starts_with(name); }))
            environment.push_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

// The lines a program has written to `path`, up to the last line end: a line being written
// is the next look's.
std::vector<std::string> writtenLines(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string written = text.str();
    std::vector<std::string> lines;
    std::istringstream whole(written.substr(0, written.rfind('\n') + 1));
    for (std::string line; std::getline(whole, line);)
        lines.push_back(line);
    return lines;
}

// A program started in a folder, its standard output and error in the files "out" and "err"
// there; interrupted, killed if it does not end in time, and reaped, whatever happens.
class Process {
public:
    // `command`: the file to start, then its arguments.
    Process(std::vector<std::string> command, std::vector<std::string> environment, const std::filesystem::path& folder)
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
    ~Process()
    {
        interrupt();
        reap(Clock::now() + StopLimit);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void interrupt() const
    {
        if (pid)
            ::kill(pid, SIGINT);
    }
    // Its exit status (128 + the signal that ended it); killed at `deadline` if it still runs.
    int reap(Clock::time_point deadline)
    {
        int status = 0;
        if (!pid)
            return exitStatus;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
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

private:
    pid_t pid = 0;
    int exitStatus = -1;
};

struct Programs {
    std::string simLibrary;
    std::string release;
    std::string flash;
    std::string runner;  // where given, runs both programs

    // The command that runs `program` (release or flash) with `arguments`.
    std::vector<std::string> command(const std::string& program, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command;
        if (!runner.empty())
            command.push_back(runner);
        command.push_back(program);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
};

std::string conninfo(const PostgresCluster& cluster, const std::string& role)
{
    return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + PostgresCluster::Database +
           " user=" + role;
}

struct Released {
    std::string sha256;
    double returnedAt;  // seconds since 1970
};

// The line's administrator at a desk of their own: t728k-release.
class Desk {
public:
    Desk(const Programs& programs, const PostgresCluster& cluster)
        : programs(programs), database(conninfo(cluster, "t728k_admin"))
    {
    }

    void run(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> withDatabase{"--db", database};
        withDatabase.insert(withDatabase.end(), arguments.begin(), arguments.end());
        Process release(programs.command(programs.release, withDatabase), environmentWith({"PGPASSWORD=" + AdminPassword}),
                        folder.path());
        if (release.reap(Clock::now() + Hang) != 0) {
            const std::vector<std::string> said = writtenLines(folder.path() / "err");
            throw std::runtime_error("t728k-release " + arguments.front() + " failed" +
                                     (said.empty() ? "" : ": " + said.front()));
        }
    }
    // A one-page image unlike every one before it, released for the line.
    Released release()
    {
        std::vector<uint8_t> image(PageSize);
        ++released;
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 31 + released * 97 + 5);
        const std::string name = "release-" + std::to_string(released) + ".ccy";
        std::ofstream(folder.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        run({"add", "--line", Line, name});
        return {sha256Hex(image), now()};
    }
    void withdraw(const std::string& sha256) const { run({"withdraw", "--line", Line, sha256}); }

private:
    ScratchFolder folder;
    const Programs& programs;
    std::string database;
    std::size_t released = 0;
};

struct Run {
    std::string serial;
    std::string release;
    double started;  // seconds since 1970
};

// A station of the line in a folder of its own: its name, its state folder (the release's
// copy, the runs' spool) and its hub.
struct Station {
    Station(const Programs& programs, const PostgresCluster& cluster, const std::string& name, const std::string& devices)
        : name(name), startedAt(now()),
          process(programs.command(programs.flash,
                                   {"--watch", "--line", Line, "--db", conninfo(cluster, "station"), "--json",
                                    // A spool of its own also where stations share a state folder (one wine prefix).
                                    "--log", "runs.jsonl"}),
                  environmentWith({"T728K_STATION=" + name, "XDG_STATE_HOME=" + (folder.path() / "state").string(),
                                   "PGPASSWORD=" + StationPassword, simulatedDriverSetting(programs.simLibrary),
                                   "T728K_SIM_CLOCK=realtime", "T728K_SIM_DEVICES=" + devices,
                                   "T728K_SIM_PLUG_EPOCH=" + std::to_string(startedAt)}),
                  folder.path())
    {
    }

    // The runs ended so far, in the order they ended.
    std::vector<Run> runs() const
    {
        std::vector<Run> ended;
        for (const std::string& line : writtenLines(folder.path() / "out")) {
            const nlohmann::json result = nlohmann::json::parse(line);
            ended.push_back({result["adapter"]["serial"], result["release"], isoSeconds(result["time"])});
        }
        return ended;
    }
    // How many of its lines on standard error start with `text`.
    std::ptrdiff_t said(const std::string& text) const
    {
        return std::ranges::count_if(writtenLines(folder.path() / "err"),
                                     [&](const std::string& line) { return line.starts_with(text); });
    }

    ScratchFolder folder;
    const std::string name;
    const double startedAt;  // as its plug clock reads 0
    Process process;
};

// The line's stations, started together; at the end interrupted together, then reaped.
class Fleet {
public:
    Fleet(const Programs& programs, const PostgresCluster& cluster, const std::function<std::string(int)>& devices)
    {
        for (int number = 1; number <= Stations; ++number) {
            char name[32];
            std::snprintf(name, sizeof name, "line-bench-%02d", number);
            stations.push_back(std::make_unique<Station>(programs, cluster, name, devices(number)));
        }
        eachSaid("waiting for adapters", 1);
    }
    ~Fleet()
    {
        for (const auto& station : stations)
            station->process.interrupt();
        const auto deadline = Clock::now() + StopLimit;
        for (const auto& station : stations)
            station->process.reap(deadline);
    }
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // Waits until every station has said `text` at least `times` times.
    void eachSaid(const std::string& text, std::ptrdiff_t times) const
    {
        for (const auto& station : stations)
            waitFor(station->name + " said \"" + text + "\" " + std::to_string(times) + " times",
                    [&] { return station->said(text) >= times; });
    }
    // A moment after every station's plug clock showed `seconds`.
    double plugClockPassed(double seconds) const { return std::ranges::max(starts()) + seconds + Settle; }
    // Before any station's plug clock shows `seconds`.
    double plugClockBefore(double seconds) const { return std::ranges::min(starts()) + seconds; }

    std::vector<std::unique_ptr<Station>> stations;

private:
    std::vector<double> starts() const
    {
        std::vector<double> started;
        for (const auto& station : stations)
            started.push_back(station->startedAt);
        return started;
    }
};

std::string module(const std::string& serial, const std::string& port, double plugAt, double unplugAt)
{
    char entry[128];
    std::snprintf(entry, sizeof entry, "Zelkoran PortLink:%s:port=%s:plug-at=%.3f:unplug-at=%.3f", serial.c_str(),
                  port.c_str(), plugAt, unplugAt);
    return entry;
}

std::string serial(char kind, int station, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d%03d", kind, station, number);
    return text;
}

// Each round: the release in force withdrawn, a module plugged in on each station, a new
// release. From its add returning to each module's run start, over the stations and rounds.
std::vector<double> moduleWaiting(const Programs& programs, const PostgresCluster& cluster, Desk& desk,
                                  std::string inForce, int rounds)
{
    Fleet fleet(programs, cluster, [rounds](int station) {
        std::string devices;
        for (int round = 0; round < rounds; ++round) {
            const double plugAt = FirstWaitingPlug + round * WaitingRound;
            devices += (round ? "," : "") + module(serial('W', station, round), "1-2.1", plugAt, plugAt + WaitingHeld);
        }
        return devices;
    });
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        const double plugAt = FirstWaitingPlug + round * WaitingRound;
        desk.withdraw(inForce);
        fleet.eachSaid("line " + Line + ": no release in force", round + 1);
        if (now() > fleet.plugClockBefore(plugAt))
            throw std::runtime_error("round " + std::to_string(round + 1) +
                                     ": the withdrawal reached the stations after their modules were plugged in");
        sleepUntil(fleet.plugClockPassed(plugAt));
        const Released release = desk.release();
        for (int number = 1; number <= Stations; ++number) {
            const Station& station = *fleet.stations[number - 1];
            const std::string waiting = serial('W', number, round);
            Run run{};
            waitFor(station.name + " ran its module " + waiting, [&] {
                const std::vector<Run> ended = station.runs();
                const auto found = std::ranges::find(ended, waiting, &Run::serial);
                if (found != ended.end())
                    run = *found;
                return found != ended.end();
            });
            if (run.release != release.sha256)
                throw std::runtime_error(station.name + " flashed " + waiting + " with release " + run.release +
                                         ", not the one released for it");
            seconds.push_back(run.started - release.returnedAt);
        }
        inForce = release.sha256;
    }
    return seconds;
}

struct Flow {
    std::vector<double> seconds;  // from the add returning to each station's first run with it
    int oldAfterAdd = 0;          // runs started after the add with the release before
};

// Modules plugged in on each station every PlugEvery seconds; each round a new release.
Flow modulesFlowing(const Programs& programs, const PostgresCluster& cluster, Desk& desk, int rounds)
{
    const double firstAdd = FirstFlowPlug + 2 * PlugEvery;  // a couple of modules through
    const double lastPlug = firstAdd + rounds * FlowRound;
    Fleet fleet(programs, cluster, [lastPlug](int station) {
        std::string devices;
        // Operators do not move in step: the stations' plug-ins spread over one interval.
        const double outOfStep = PlugEvery * (station - 1) / Stations;
        for (int number = 0; FirstFlowPlug + number * PlugEvery <= lastPlug; ++number) {
            const double plugAt = FirstFlowPlug + outOfStep + number * PlugEvery;
            devices += (number ? "," : "") + module(serial('F', station, number), number % 2 ? "1-2.2" : "1-2.1",
                                                    plugAt, plugAt + FlowHeld);
        }
        return devices;
    });
    sleepUntil(fleet.plugClockPassed(firstAdd));
    Flow flow;
    for (int round = 0; round < rounds; ++round) {
        const Released release = desk.release();
        for (const auto& station : fleet.stations) {
            std::vector<Run> ended;
            const auto released = [&](const Run& run) { return run.release == release.sha256; };
            waitFor(station->name + " ran a module with round " + std::to_string(round + 1) + "'s release", [&] {
                ended = station->runs();
                return std::ranges::any_of(ended, released);
            });
            // Every run takes as long: one started before the first with the release has ended by now.
            std::ranges::sort(ended, {}, &Run::started);
            const double first = std::ranges::find_if(ended, released)->started;
            flow.seconds.push_back(first - release.returnedAt);
            flow.oldAfterAdd += static_cast<int>(std::ranges::count_if(ended, [&](const Run& run) {
                return run.started > release.returnedAt && run.started < first;
            }));
        }
    }
    return flow;
}

void onInterrupt(int)
{
    interrupted = 1;
}

int bench(int argc, char** argv)
{
    std::string runner;
    if (argc > 2 && std::string(argv[1]) == "--runner") {
        runner = std::filesystem::absolute(argv[2]).string();
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: line_follow_bench [--runner RUNNER] SIM_LIBRARY RELEASE_PROGRAM FLASH_PROGRAM [ROUNDS]\n");
        return 2;
    }
    const Programs programs{std::filesystem::absolute(argv[1]).string(), std::filesystem::absolute(argv[2]).string(),
                            std::filesystem::absolute(argv[3]).string(), runner};
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 4;
    // The stations and the cluster are stopped on the way out, also when interrupted.
    (void)std::signal(SIGINT, onInterrupt);
    (void)std::signal(SIGTERM, onInterrupt);

    PostgresCluster cluster;
    cluster.query("CREATE ROLE t728k_admin LOGIN PASSWORD '" + AdminPassword + "'; CREATE ROLE station LOGIN PASSWORD '" +
                  StationPassword + "'; GRANT CREATE ON SCHEMA public TO t728k_admin;");
    Desk desk(programs, cluster);
    desk.run({"init"});
    cluster.query("GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;");
    // The stations start with a release in force, as on most shifts.
    const std::string first = desk.release().sha256;

    const std::vector<double> waiting = moduleWaiting(programs, cluster, desk, first, rounds);
    const Flow flowing = modulesFlowing(programs, cluster, desk, rounds);

    const double flowGoal = GoalSeconds + PlugEvery;
    const bool waitingMet = std::ranges::max(waiting) <= GoalSeconds;
    const bool flowingMet = std::ranges::max(flowing.seconds) <= flowGoal;
    std::printf("a line's release reaching %d stations (t728k-flash --watch --line, 1-page modules paced in real "
                "time), %d round%s each:\nfrom t728k-release add returning to each station's next run start\n",
                Stations, rounds, rounds == 1 ? "" : "s");
    std::printf("  %-40s median %.3f s, worst %.3f s (goal: at most %.0f s)%s\n", "a module waiting (no release in force)",
                median(waiting), std::ranges::max(waiting), GoalSeconds, waitingMet ? "" : "  <- goal missed");
    const std::string flowName = "a module plugged every " + std::to_string(static_cast<int>(PlugEvery)) + " s";
    std::printf("  %-40s median %.3f s, worst %.3f s (goal: at most %.0f s + one module, %.0f s)%s\n", flowName.c_str(),
                median(flowing.seconds), std::ranges::max(flowing.seconds), GoalSeconds, flowGoal,
                flowingMet ? "" : "  <- goal missed");
    std::printf("    runs started after the add, still with the release before: %d\n", flowing.oldAfterAdd);
    return waitingMet && flowingMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("line_follow_bench", 1, [&] { return bench(argc, argv); });
}
