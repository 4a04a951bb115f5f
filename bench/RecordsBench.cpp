// Run records at a factory's scale, against a PostgreSQL server of its own: 100,000
// stored runs, the report by station from the database and from the files, and as an
// HTML page by port from the database (measured from outside, the real t728k-report), a burst of 64 runs ending at once sent
// through the shipper, timed from the last run's end until all are stored, and the
// final wait with a server that stopped answering mid-statement (through a proxy
// that stalls): the time finish() takes against its 3 s promise. And the spool
// imported into an empty database with t728k-report --import, then again: the time
// and the importer's peak memory, which stays that of a batch however long the file.
//
//   records_bench REPORT_PROGRAM
#include "bench/ProcessCost.h"
#include "database/RecordShipper.h"
#include "database/RunRecords.h"
#include "platform/cli/LastResort.h"
#include "runs/RunResult.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/StallingProxy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int StoredRuns = 100000;
constexpr int Stations = 8;
constexpr int BurstRuns = 64;
constexpr int Repeats = 3;  // the best of these for each report
constexpr double ReportGoalSeconds = 1.0;
constexpr double PageGoalSeconds = 2.0;
constexpr double BurstGoalSeconds = 1.0;
constexpr double StalledFinishMarginSeconds = 0.5;  // past the final wait's limit
constexpr std::int64_t RunSpacingMs = 900;  // a run every 0.9 s: 100,000 runs over a day

const char* const Statuses[] = {"Error No Header", "BootError4", "BootError3", "Error On Verify Comp"};

std::string lineOf(int number)
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", number);
    const bool flashed = number % 10 != 0;
    const auto began = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(1797033600000 + number * RunSpacingMs));
    nlohmann::ordered_json line{
        {"id", id},
        {"time", isoTime(began)},
        {"station", "bench-" + std::to_string(number % Stations)},
        {"port", "1-" + std::to_string(number % 4 + 1)},
        {"adapter", {{"index", number % 16}, {"serial", "PL" + std::to_string(number % 1000)},
                     {"description", "Zelkoran PortLink"}, {"node", nullptr}}},
        {"image", {{"path", number % 3 ? "T728K_01.ccy" : "T728K_02.ccy"}, {"bytes", 4096}, {"pages", 16},
                   {"sha256", number % 3 ? std::string(64, 'a') : std::string(64, 'b')}}},
        {"result", flashed ? "flashed" : "failed"},
        {"status", flashed ? "Memory Flashed" : Statuses[number / 10 % 4]},
        {"message", nullptr},
        {"seconds", 10.5 + number % 100 / 1000.0}};
    return line.dump();
}

std::unique_ptr<RecordShipper> shipperFor(const std::filesystem::path& spool, const std::string& conninfo)
{
    auto started = RecordShipper::start(spool, conninfo, [](const std::string& text) {
        std::fprintf(stderr, "records_bench: %s\n", text.c_str());
    });
    if (auto* problem = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "records_bench: %s\n", problem->c_str());
        std::exit(1);
    }
    return std::move(std::get<std::unique_ptr<RecordShipper>>(started));
}

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The best wall time of a few runs of the command, its output sent away.
double bestOf(const std::string& command)
{
    double best = 1e9;
    for (int repeat = 0; repeat < Repeats; ++repeat) {
        const auto before = std::chrono::steady_clock::now();
        if (std::system((command + " >/dev/null").c_str()) != 0) {
            std::fprintf(stderr, "records_bench: failed: %s\n", command.c_str());
            std::exit(1);
        }
        best = std::min(best, seconds(std::chrono::steady_clock::now() - before));
    }
    return best;
}

int bench(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: records_bench REPORT_PROGRAM\n");
        return 2;
    }
    const std::string report = std::filesystem::absolute(argv[1]);
    PostgresCluster cluster;
    ScratchFolder scratch;
    const std::filesystem::path spool = scratch.path() / "runs.jsonl";

    auto shipper = shipperFor(spool, cluster.conninfo());
    const auto shipping = std::chrono::steady_clock::now();
    for (int number = 1; number <= StoredRuns; ++number)
        shipper->add(lineOf(number));
    const std::size_t left = shipper->finish(std::chrono::minutes(10));
    const double shipped = seconds(std::chrono::steady_clock::now() - shipping);
    shipper.reset();
    std::printf("%d runs written to the spool and stored in %.2f s (%.0f runs a second), %zu left\n\n", StoredRuns,
                shipped, StoredRuns / shipped, left);

    bool met = left == 0;
    std::printf("t728k-report --by station, best of %d   wall s   goal\n", Repeats);
    // The password where a station keeps it, off the command line.
    const double fromDatabase = bestOf("PGPASSWORD=" + std::string(PostgresCluster::Password) + " " + report +
                                       " --by station --db '" + cluster.conninfoWithoutPassword() + "'");
    met = met && fromDatabase < ReportGoalSeconds;
    std::printf("from the database                   %7.3f   %.1f%s\n", fromDatabase, ReportGoalSeconds,
                fromDatabase < ReportGoalSeconds ? "" : "  <- goal missed");
    std::printf("from the file                       %7.3f\n",
                bestOf(report + " --by station --log " + spool.string()));
    const double page = bestOf("PGPASSWORD=" + std::string(PostgresCluster::Password) + " " + report +
                               " --by port --db '" + cluster.conninfoWithoutPassword() + "' --html " +
                               (scratch.path() / "report.html").string());
    met = met && page < PageGoalSeconds;
    std::printf("as a page by port, from the database%7.3f   %.1f%s\n\n", page, PageGoalSeconds,
                page < PageGoalSeconds ? "" : "  <- goal missed");

    // The station's file into a database that has none of its runs yet, then once more.
    cluster.query("CREATE DATABASE imported");
    ::setenv("PGPASSWORD", PostgresCluster::Password, 1);
    const std::vector<std::string> import{report, "--db", cluster.conninfoWithoutPassword() + " dbname=imported",
                                          "--import", spool.string()};
    std::printf("%-36s   wall s   peak MiB\n", ("t728k-report --import, " + std::to_string(StoredRuns) + " runs").c_str());
    for (const char* into : {"into an empty database", "again, every run stored already"}) {
        const Measured imported = measured(import);
        std::printf("%-36s%7.3f   %8.1f\n", into, imported.seconds, imported.peakMiB);
    }
    std::printf("\n");

    // A burst: every run of a full station ends at the same moment.
    auto burst = shipperFor(scratch.path() / "burst.jsonl", cluster.conninfo());
    std::latch together(BurstRuns);
    std::vector<std::chrono::steady_clock::time_point> ended(BurstRuns);
    {
        std::vector<std::jthread> runs;
        runs.reserve(BurstRuns);
        for (int run = 0; run < BurstRuns; ++run)
            runs.emplace_back([&, run] {
                together.arrive_and_wait();
                burst->add(lineOf(StoredRuns + 1 + run));
                ended[static_cast<std::size_t>(run)] = std::chrono::steady_clock::now();
            });
    }
    const std::size_t burstLeft = burst->finish(std::chrono::seconds(30));
    const double stored = seconds(std::chrono::steady_clock::now() - *std::ranges::max_element(ended));
    const bool burstMet = burstLeft == 0 && stored < BurstGoalSeconds;
    met = met && burstMet;
    std::printf("a burst of %d runs ending at once   stored s  goal\n", BurstRuns);
    std::printf("after the last run's end            %7.3f   %.1f%s\n\n", stored, BurstGoalSeconds,
                burstMet ? "" : "  <- goal missed");

    // The server stops answering while the sender's INSERT is on its way.
    StallingProxy proxy(cluster.port());
    auto stalled = shipperFor(scratch.path() / "stalled.jsonl", cluster.conninfo() + " port=" + std::to_string(proxy.port()));
    stalled->add(lineOf(StoredRuns + BurstRuns + 1));
    while (cluster.query("SELECT count(*) FROM runs")[0] != std::to_string(StoredRuns + BurstRuns + 1))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    proxy.stall();
    stalled->add(lineOf(StoredRuns + BurstRuns + 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto finishing = std::chrono::steady_clock::now();
    const std::size_t stalledLeft = stalled->finish(LastRunsWait);
    const double finished = seconds(std::chrono::steady_clock::now() - finishing);
    const double stalledGoal = std::chrono::duration<double>(LastRunsWait).count() + StalledFinishMarginSeconds;
    const bool stalledMet = stalledLeft == 1 && finished < stalledGoal;
    met = met && stalledMet;
    std::printf("the final wait, server stalled      finish s  goal\n");
    std::printf("mid-statement, limit %.0f s           %7.3f   %.1f%s\n",
                std::chrono::duration<double>(LastRunsWait).count(), finished, stalledGoal,
                stalledMet ? "" : "  <- goal missed");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("records_bench", 1, [&] { return bench(argc, argv); });
}
