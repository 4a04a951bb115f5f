#include "flash/FlashAll.h"

#include "flash/Interrupt.h"
#include "flash/LiveDisplay.h"
#include "platform/console/Console.h"
#include "runs/AdapterRun.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A few redraws a second: the display moves smoothly and costs next to nothing.
constexpr std::chrono::milliseconds RedrawInterval{250};

// Counts the runs still going and wakes the display when the last one ends.
class RunsLeft {
public:
    explicit RunsLeft(std::size_t count) : left(count) {}
    void oneEnded()
    {
        const std::lock_guard lock(mutex);
        if (--left == 0)
            allEnded.notify_all();
    }
    // True once every run has ended; waits at most `interval` for that.
    bool waitFor(std::chrono::milliseconds interval)
    {
        std::unique_lock lock(mutex);
        return allEnded.wait_for(lock, interval, [this] { return left == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t left;
};

std::vector<ProgressRow> progressRows(const std::vector<std::unique_ptr<AdapterRun>>& runs)
{
    std::vector<ProgressRow> rows;
    rows.reserve(runs.size());
    for (const auto& run : runs)
        rows.push_back({run->adapter().serial, run->progress()});
    return rows;
}

}  // namespace

std::vector<RunResult> flashAdapters(const std::vector<Adapter>& adapters, const FlashImage& image,
                                     ProgressDisplay display, const RunEnded& ended)
{
    LineSink standardError(StandardError);
    Latch opening(static_cast<std::ptrdiff_t>(adapters.size()));
    const SharedByRuns shared{interruptRaised, &opening,
                              display == ProgressDisplay::TenthLines ? &standardError : nullptr};
    std::vector<std::unique_ptr<AdapterRun>> runs;
    runs.reserve(adapters.size());
    for (const Adapter& adapter : adapters)
        runs.push_back(std::make_unique<AdapterRun>(adapter, image, shared));

    std::vector<RunResult> results(adapters.size());
    RunsLeft runsLeft(adapters.size());
    std::vector<std::jthread> threads;
    {
        const InterruptsBlocked onlyTheMainThreadTakesThem;
        for (std::size_t i = 0; i < runs.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = runs[i]->run();
                // The run is over whatever keeping its record costs; the others go on.
                try {
                    ended(results[i]);
                } catch (const std::exception& error) {
                    standardError.write("t728k-flash: " + results[i].adapter.serial +
                                        ": the run's record could not be kept: " + error.what());
                }
                runsLeft.oneEnded();
            });
    }

    if (display == ProgressDisplay::Live) {
        LiveDisplay live(StandardError);
        while (!runsLeft.waitFor(RedrawInterval))
            live.draw(progressRows(runs));
        live.draw(progressRows(runs));
    }
    threads.clear();  // joins
    return results;
}
