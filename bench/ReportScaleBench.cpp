// t728k-report at a factory's scale, measured from outside (the real program): a
// throwaway PostgreSQL cluster whose runs table grows, by SQL, to each size given
// (50 stations of 64 ports over 30 days), and at each size the report --by station
// over everything and over the last day, and the page --by port over the last day:
// wall time and the report process's peak resident memory. Beside it a second table of
// as many runs spread over a year, for the page over all of them (charted by the week).
// Then the same runs as JSON lines in a file, at each size up to FileRunsAtMost:
// --by station from the file.
//
//   report_scale_bench REPORT_PROGRAM [RUNS...]   (default 100000 1000000 10000000)
#include "bench/ProcessCost.h"
#include "database/Database.h"
#include "platform/cli/LastResort.h"
#include "runs/RunResult.h"
#include "tests/support/PostgresCluster.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr long long FileRunsAtMost = 1000000;
constexpr double WholeGoalSeconds = 3.0;
constexpr double LastDayGoalSeconds = 0.3;
constexpr double DatabaseGoalMiB = 32.0;
constexpr double FileGoalSeconds = 3.0;
constexpr double FileGoalMiB = 200.0;
constexpr const char* FirstDay = "2026-11-13";
constexpr const char* LastDay = "2026-12-12";  // the 30th day
constexpr int Days = 30;
constexpr int YearDays = 365;
constexpr const char* YearSchema = "year";  // the year's table, runs, is in this schema

// Rows `from` to `to` of the table, in SQL, as a factory adds them: in the order of their
// times, spread evenly over the days from FirstDay; 50 stations of 64 ports, nine of ten
// runs flashed, three images, times to flash of 10 to 13 s.
std::string rowsSql(const std::string& table, int days, long long from, long long to)
{
    const std::string first = std::to_string(from), last = std::to_string(to);
    return "INSERT INTO " + table + " (id, time, station, port, adapter_index, adapter_serial, adapter_description, "
           "node, image_path, image_bytes, image_pages, image_sha256, result, status, message, seconds) "
           "SELECT gen_random_uuid(), '" + FirstDay + "'::timestamptz + "
    "(n - " + first + ") * (interval '" + std::to_string(days) + " days' / " + std::to_string(to - from + 1) + "), "
    "'station-' || n % 50, '1-' || n / 50 % 8 || '.' || n / 400 % 8, n % 16, 'PL' || n % 10000, 'Zelkoran PortLink', NULL, "
    "'T728K_0' || n % 3 || '.ccy', 4096, 16, repeat(chr(97 + (n % 3)::int), 64), "
    "CASE WHEN n % 100 < 90 THEN 'flashed' WHEN n % 100 < 99 THEN 'failed' ELSE 'cancelled' END, "
    "CASE WHEN n % 100 < 90 THEN 'Memory Flashed' WHEN n % 100 < 99 THEN (ARRAY['Error No Header', 'BootError4', "
    "'BootError3', 'Error On Verify Comp'])[n / 100 % 4 + 1] ELSE NULL END, NULL, 10 + n * 37 % 3000 / 1000.0 "
    "FROM generate_series(" + first + "::bigint, " + last + ") AS n";
}

// Run n of `runs`, the same, as a JSON line of t728k-flash.
std::string lineOf(long long n, long long runs)
{
    constexpr long long ThirtyDaysMs = 30LL * 24 * 3600 * 1000;
    const auto began = std::chrono::sys_days(std::chrono::year(2026) / 11 / 13) +
                       std::chrono::milliseconds((n - 1) * (ThirtyDaysMs / runs));
    const int kind = static_cast<int>(n % 100);
    const char* const failures[] = {"Error No Header", "BootError4", "BootError3", "Error On Verify Comp"};
    const std::string result = kind < 90 ? "flashed" : kind < 99 ? "failed" : "cancelled";
    const std::string status = kind < 90 ? "\"Memory Flashed\"" : kind < 99 ? "\"" + std::string(failures[n / 100 % 4]) + "\"" : "null";
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.3f", 10 + static_cast<double>(n * 37 % 3000) / 1000.0);
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llx", n);
    return std::string("{\"id\":\"") + id + "\",\"time\":\"" + isoTime(began) + "\",\"station\":\"station-" + std::to_string(n % 50) +
           "\",\"port\":\"1-" + std::to_string(n / 50 % 8) + "." + std::to_string(n / 400 % 8) +
           "\",\"adapter\":{\"index\":" + std::to_string(n % 16) + ",\"serial\":\"PL" + std::to_string(n % 10000) +
           "\",\"description\":\"Zelkoran PortLink\",\"node\":null},\"image\":{\"path\":\"T728K_0" +
           std::to_string(n % 3) + ".ccy\",\"bytes\":4096,\"pages\":16,\"sha256\":\"" +
           std::string(64, static_cast<char>('a' + n % 3)) + "\"},\"result\":\"" + result + "\",\"status\":" + status +
           ",\"message\":null,\"seconds\":" + seconds + "}";
}

// The better of two runs, the first warming the server's cache.
Measured bestOfTwo(const std::vector<std::string>& arguments)
{
    const Measured first = measured(arguments);
    const Measured second = measured(arguments);
    return first.seconds < second.seconds ? first : second;
}

// What the shell command prints.
std::string outputOf(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        output.append(block, got);
    ::pclose(pipe);
    return output;
}

bool shown(const char* what, const Measured& measured, double goalSeconds, double goalMiB)
{
    const bool met = (goalSeconds == 0 || measured.seconds <= goalSeconds) && (goalMiB == 0 || measured.peakMiB <= goalMiB);
    std::printf("  %-34s %8.3f s %8.1f MiB%s\n", what, measured.seconds, measured.peakMiB, met ? "" : "  <- goal missed");
    return met;
}

int bench(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_scale_bench REPORT_PROGRAM [RUNS...]\n");
        return 2;
    }
    const std::string report = std::filesystem::absolute(argv[1]);
    std::vector<long long> sizes;
    for (int index = 2; index < argc; ++index)
        sizes.push_back(std::atoll(argv[index]));
    if (sizes.empty())
        sizes = {100000, 1000000, 10000000};

    PostgresCluster cluster;
    ScratchFolder scratch;
    ::setenv("PGPASSWORD", PostgresCluster::Password, 1);
    const std::string db = cluster.conninfoWithoutPassword();
    cluster.query(RunsTableDefinition);
    cluster.query(std::string("CREATE SCHEMA ") + YearSchema + "; CREATE TABLE " + YearSchema + ".runs (LIKE runs INCLUDING ALL)");
    const std::string yearDb = db + " options='-c search_path=" + YearSchema + "'";

    bool met = true;
    std::printf("goals: --by station %.1f s over all, %.1f s over the last day, at most %.0f MiB; "
                "from a file %.1f s, %.0f MiB\n", WholeGoalSeconds, LastDayGoalSeconds, DatabaseGoalMiB,
                FileGoalSeconds, FileGoalMiB);
    long long stored = 0;
    for (const long long size : sizes) {
        const auto filling = std::chrono::steady_clock::now();
        cluster.query(rowsSql("runs", Days, stored + 1, size));
        cluster.query(rowsSql(std::string(YearSchema) + ".runs", YearDays, stored + 1, size));
        cluster.query("VACUUM ANALYZE runs");
        cluster.query("VACUUM ANALYZE " + std::string(YearSchema) + ".runs");
        stored = size;
        std::printf("\n%lld runs in the table (filled in %.0f s)\n", size,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count());
        met = shown("--db --by station", bestOfTwo({report, "--db", db, "--by", "station"}), WholeGoalSeconds, DatabaseGoalMiB) && met;
        met = shown("--db --by station, last day", bestOfTwo({report, "--db", db, "--by", "station", "--since", LastDay}),
                    LastDayGoalSeconds, DatabaseGoalMiB) && met;
        shown("--db --by port --html, last day",
              bestOfTwo({report, "--db", db, "--by", "port", "--since", LastDay, "--html", (scratch.path() / "page.html").string()}),
              0, DatabaseGoalMiB);
        shown("--db --html, a year's runs",
              bestOfTwo({report, "--db", yearDb, "--html", (scratch.path() / "year.html").string()}), 0, DatabaseGoalMiB);
        if (size > FileRunsAtMost)
            continue;
        const std::filesystem::path file = scratch.path() / "runs.jsonl";
        {
            std::ofstream lines(file, std::ios::trunc);
            for (long long n = 1; n <= size; ++n)
                lines << lineOf(n, size) << '\n';
        }
        met = shown("--log FILE --by station", bestOfTwo({report, "--log", file.string(), "--by", "station"}),
                    size == FileRunsAtMost ? FileGoalSeconds : 0, FileGoalMiB) && met;
        // The same runs but for their ids and times: the same report by station from both.
        const bool same = outputOf(report + " --by station --json --db '" + db + "'") ==
                          outputOf(report + " --by station --json --log " + file.string());
        met = met && same;
        std::printf("  the same report from the database and the file: %s\n", same ? "yes" : "no  <- they differ");
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("report_scale_bench", 1, [&] { return bench(argc, argv); });
}
