#include "bench/linefollow/Stations.h"

#include "bench/SimDriver.h"
#include "bench/linefollow/Waits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace linefollow {
namespace {

constexpr double Settle = 0.5;  // from the plug-in to the release: the station has listed the module

// "2026-12-13T14:20:05.123Z" as seconds since 1970.
double isoSeconds(const std::string& iso)
{
    std::tm time{};
    const char* fraction = ::strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &time);
    if (!fraction || std::strcmp(fraction + std::strspn(fraction, ".0123456789"), "Z") != 0)
        throw std::runtime_error("a run's time is not an ISO 8601 UTC time: " + iso);
    return static_cast<double>(::timegm(&time)) + std::atof(fraction);
}

}  // namespace

Station::Station(const Programs& programs, const PostgresCluster& cluster, const std::string& name,
                 const std::string& devices)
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

std::vector<Run> Station::runs() const
{
    std::vector<Run> ended;
    for (const std::string& line : writtenLines(folder.path() / "out")) {
        const nlohmann::json result = nlohmann::json::parse(line);
        ended.push_back({result["adapter"]["serial"], result["release"], isoSeconds(result["time"])});
    }
    return ended;
}

std::ptrdiff_t Station::said(const std::string& text) const
{
    return std::ranges::count_if(writtenLines(folder.path() / "err"),
                                 [&](const std::string& line) { return line.starts_with(text); });
}

Fleet::Fleet(const Programs& programs, const PostgresCluster& cluster, const std::function<std::string(int)>& devices)
{
    for (int number = 1; number <= Stations; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "line-bench-%02d", number);
        stations.push_back(std::make_unique<Station>(programs, cluster, name, devices(number)));
    }
    eachSaid("waiting for adapters", 1);
}

Fleet::~Fleet()
{
    for (const auto& station : stations)
        station->process.interrupt();
    const auto deadline = Clock::now() + StopLimit;
    for (const auto& station : stations)
        station->process.reap(deadline);
}

void Fleet::eachSaid(const std::string& text, std::ptrdiff_t times) const
{
    for (const auto& station : stations)
        waitFor(station->name + " said \"" + text + "\" " + std::to_string(times) + " times",
                [&] { return station->said(text) >= times; });
}

double Fleet::plugClockPassed(double seconds) const
{
    return std::ranges::max(starts()) + seconds + Settle;
}

double Fleet::plugClockBefore(double seconds) const
{
    return std::ranges::min(starts()) + seconds;
}

std::vector<double> Fleet::starts() const
{
    std::vector<double> started;
    for (const auto& station : stations)
        started.push_back(station->startedAt);
    return started;
}

}  // namespace linefollow
