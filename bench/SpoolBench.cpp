// Record files at their worst. A station started after a weekend without its database:
// t728k-flash --all on one simulated adapter, its --log spool holding 0, 100,000 and
// 1,000,000 runs not yet sent, the database unreachable (a closed local port). Measured
// from outside: the time from the program's start to its first run's start (the time
// in the run's record), its peak resident memory against the empty spool's, and the
// runs it says are left, which must be all of them. And t728k-report --log on a file
// whose last line is 300 MB without a line end: its peak memory.
//
//   spool_bench SIM_LIBRARY FLASH_PROGRAM REPORT_PROGRAM [FLASH_PROGRAM REPORT_PROGRAM]...
// Each pair of programs in turn: an earlier build's beside this one's measures a change
// on the same machine in the same minute.
#include "bench/ProcessCost.h"
#include "platform/cli/LastResort.h"
#include "records/RunRecord.h"
#include "tests/support/PostgresCluster.h"
#include "upload/ImageFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int WaitingRuns[] = {0, 100000, 1000000};
constexpr double FirstRunGoalSeconds = 1.0;
constexpr double MemoryGoalMiB = 32;  // above the same run with an empty spool
constexpr double ReportMemoryGoalMiB = 32;
constexpr std::uint64_t LongLineBytes = 300000000;
constexpr std::size_t WriteBlock = std::size_t{1} << 20;
constexpr std::streamoff LastLineLongest = 8192;  // a run's line has a few hundred bytes
constexpr std::size_t Pages = 4;

// A run's line as t728k-flash writes it, of run `number`.
std::string lineOf(int number)
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", number);
    return nlohmann::ordered_json{
        {"id", id},
        {"time", "2026-12-12T21:32:07.208Z"},
        {"station", "bench-1"},
        {"port", "1-2.2"},
        {"adapter", {{"index", 1}, {"serial", "WB0002"}, {"description", "Zelkoran WireBridge"}, {"port", "1-2.2"},
                     {"node", nullptr}}},
        {"image", {{"path", "firmware.ccy"}, {"bytes", 4096}, {"pages", 16},
                   {"sha256", "2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc"}}},
        {"result", "failed"},
        {"status", "Error No Header"},
        {"message", " No Answer 1"},
        {"seconds", 0.007}}
        .dump();
}

void writeSpool(const std::filesystem::path& spool, int runs)
{
    std::ofstream file(spool, std::ios::binary | std::ios::trunc);
    for (int number = 1; number <= runs; ++number)
        file << lineOf(number) << '\n';
}

// A run's record, then a line of LongLineBytes without a line end.
void writeLongLine(const std::filesystem::path& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << lineOf(1) << '\n';
    const std::string block(WriteBlock, 'x');
    for (std::uint64_t written = 0; written < LongLineBytes; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), LongLineBytes - written)));
}

std::string lastLineOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path));
    const std::streamoff tail = std::min<std::streamoff>(size, LastLineLongest);
    file.seekg(size - tail);
    std::string text(static_cast<std::size_t>(tail), '\0');
    file.read(text.data(), tail);
    text.pop_back();  // the last line's end
    return text.substr(text.rfind('\n') + 1);
}

// The count in "N runs only in FILE, not yet in the database ...", from the program's warnings.
std::optional<long> runsLeftIn(const std::filesystem::path& warnings)
{
    std::ifstream file(warnings);
    for (std::string line; std::getline(file, line);)
        if (line.find(" only in ") != std::string::npos) {
            std::istringstream words(line.substr(line.find(": ") + 2));
            long left = 0;
            if (words >> left)
                return left;
        }
    return std::nullopt;
}

struct SpoolRun {
    double firstRunSeconds;
    double peakMiB;
    double wallSeconds;
    std::optional<long> left;
};

SpoolRun flashOnSpool(const std::string& flash, const std::string& simLibrary, const std::filesystem::path& folder,
                      int waiting, const std::string& unreachable)
{
    const std::filesystem::path spool = folder / "runs.jsonl";
    std::filesystem::remove(spool.string() + ".sent");
    writeSpool(spool, waiting);
    const auto startedAt = std::chrono::system_clock::now();
    const Measured run = measured({flash, "--driver", simLibrary, "--all", "-q", "--log", spool.string(), "--db",
                                   unreachable, (folder / "T728K_01.ccy").string()},
                                  (folder / "warnings").c_str());
    const auto began = parseIsoTime(nlohmann::json::parse(lastLineOf(spool))["time"].get<std::string>());
    if (!began)
        throw std::runtime_error("the run's record holds no time");
    const double firstRun = static_cast<double>(*began) / 1000.0 -
                            std::chrono::duration<double>(startedAt.time_since_epoch()).count();
    return {firstRun, run.peakMiB, run.seconds, runsLeftIn(folder / "warnings")};
}

int bench(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: spool_bench SIM_LIBRARY FLASH_PROGRAM REPORT_PROGRAM [FLASH_PROGRAM REPORT_PROGRAM]...\n");
        return 2;
    }
    const std::string simLibrary = std::filesystem::absolute(argv[1]);
    ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    {
        std::ofstream image(folder / "T728K_01.ccy", std::ios::binary);
        for (std::size_t i = 0; i < Pages * PageSize; ++i)
            image.put(static_cast<char>(i * 31));
    }
    ::setenv("T728K_SIM_CLOCK", "virtual", 1);
    ::setenv("T728K_SIM_DEVICES", "Zelkoran PortLink", 1);
    ::setenv("T728K_STATION", "spool-bench", 1);
    const std::string unreachable = "host=127.0.0.1 port=" + std::to_string(freeLocalPort()) + " user=t728k";

    bool met = true;
    for (int program = 2; program < argc; program += 2) {
        const std::string flash = std::filesystem::absolute(argv[program]);
        const std::string report = std::filesystem::absolute(argv[program + 1]);
        std::printf("%s --all, one simulated adapter, the database unreachable\n", flash.c_str());
        std::printf("runs waiting  first run s  goal  peak MiB  above empty  goal  wall s  runs left\n");
        double emptyPeak = 0;
        for (const int waiting : WaitingRuns) {
            const SpoolRun run = flashOnSpool(flash, simLibrary, folder, waiting, unreachable);
            if (waiting == 0)
                emptyPeak = run.peakMiB;
            const double above = run.peakMiB - emptyPeak;
            const bool good = run.firstRunSeconds <= FirstRunGoalSeconds && above <= MemoryGoalMiB &&
                              run.left == waiting + 1;
            met = met && good;
            std::printf("%12d  %11.3f  %4.1f  %8.1f  %11.1f  %4.0f  %6.2f  %9s%s\n", waiting, run.firstRunSeconds,
                        FirstRunGoalSeconds, run.peakMiB, above, MemoryGoalMiB, run.wallSeconds,
                        run.left ? std::to_string(*run.left).c_str() : "none", good ? "" : "  <- goal missed");
        }
        std::filesystem::remove(folder / "runs.jsonl");

        const std::filesystem::path longLine = folder / "long-line.jsonl";
        writeLongLine(longLine);
        const Measured reported = measured({report, "--log", longLine.string()}, (folder / "warnings").c_str());
        std::filesystem::remove(longLine);
        const bool small = reported.peakMiB <= ReportMemoryGoalMiB;
        met = met && small;
        std::printf("%s --log, a run and a line of %.0f MB without a line end: %.3f s, peak %.1f MiB (goal %.0f)%s\n\n",
                    report.c_str(), LongLineBytes / 1e6, reported.seconds, reported.peakMiB, ReportMemoryGoalMiB,
                    small ? "" : "  <- goal missed");
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("spool_bench", 1, [&] { return bench(argc, argv); });
}
