// A line's release fetched: a 200,000-byte image (the largest a station loads)
// released into a throwaway PostgreSQL cluster, then fetched as a station does
// before its runs, the bytes checked against the SHA-256; and the whole choice of
// the image t728k-flash --line makes (fetch, check, the copy kept on disk). The
// median of many, in this process, so that only the fetch is measured.
//
//   release_bench [TIMES]   (default 50)
#include "platform/cli/LastResort.h"
#include "releases/LineImage.h"
#include "releases/Releases.h"
#include "runs/FlashImage.h"
#include "tests/support/PostgresCluster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr double FetchGoalMs = 100.0;

double medianMs(int times, const std::function<void()>& once)
{
    std::vector<double> ms;
    for (int time = 0; time < times; ++time) {
        const auto began = std::chrono::steady_clock::now();
        once();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    std::ranges::sort(ms);
    return ms[ms.size() / 2];
}

int bench(int argc, char** argv)
{
    const int times = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    PostgresCluster cluster;
    ScratchFolder scratch;
    ::setenv("XDG_STATE_HOME", scratch.path().c_str(), 1);
    auto connected = Database::connect(cluster.conninfo());
    if (auto* problem = std::get_if<std::string>(&connected))
        throw std::runtime_error(*problem);
    Database& database = std::get<Database>(connected);
    if (const auto problem = initialiseTables(database))
        throw std::runtime_error(problem->text);

    std::vector<uint8_t> image(ImageBufferSize);
    std::mt19937 random(728);
    std::ranges::generate(image, [&] { return static_cast<uint8_t>(random()); });
    const ImageToRelease release{"largest.ccy", image, static_cast<int>(image.size() / PageSize), sha256Hex(image)};
    const auto added = addRelease(database, "bench", release, std::nullopt);
    if (const auto* problem = std::get_if<ReleaseProblem>(&added))
        throw std::runtime_error(problem->text);

    const double fetchMs = medianMs(times, [&] {
        auto fetched = fetchCurrentRelease(database, "bench");
        const auto* found = std::get_if<std::optional<ReleasedImage>>(&fetched);
        if (!found || !*found || (*found)->bytes != image)
            throw std::runtime_error("the release fetched is not the one released");
    });
    static uint8_t fileBuffer[ImageBufferSize];
    const double chooseMs = medianMs(times, [&] {
        auto chosen = lineImage({"bench", cluster.conninfo(), std::nullopt, false}, fileBuffer);
        if (const auto* problem = std::get_if<std::string>(&chosen))
            throw std::runtime_error(*problem);
    });

    const bool met = fetchMs <= FetchGoalMs;
    std::printf("a 200000-byte release, median of %d (goal: fetched and checked in at most %.0f ms)\n", times,
                FetchGoalMs);
    std::printf("  fetched and checked on an open connection        %7.1f ms%s\n", fetchMs, met ? "" : "  <- goal missed");
    std::printf("  t728k-flash --line's choice: connect, fetch, keep %7.1f ms\n", chooseMs);
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("release_bench", 1, [&] { return bench(argc, argv); });
}
