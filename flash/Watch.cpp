#include "flash/Watch.h"

#include "flash/ExitStatus.h"
#include "flash/Interrupt.h"
#include "flash/LiveDisplay.h"
#include "platform/console/Console.h"
#include "runs/JsonLine.h"
#include "runs/ShownText.h"

#include <cstdio>
#include <optional>
#include <thread>

namespace {

// "1-2.4  PL0001  flashed  Memory Flashed  41.2 s", and "  unreleased" after a run of an
// image let through that is not the line's release.
std::string resultLine(const PortResult& ended)
{
    const RunResult& result = ended.result;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", result.duration.count());
    return printable(ended.path + "  " + result.adapter.serial + "  " +
                     (result.unplugged ? "unplugged" : outcomeWord(result.outcome)) + "  " +
                     result.status.value_or("-") + "  " + seconds +
                     (ended.image->release.unreleased ? "  unreleased" : ""));
}

std::vector<ProgressRow> runningRows(const StationView& view)
{
    std::vector<ProgressRow> rows;
    for (const PortView& port : view.ports)
        if (port.state == PortState::Running)
            rows.push_back({printable(port.path + "  " + port.adapter.serial), port.progress});
    return rows;
}

class WatchOutput {
public:
    WatchOutput(Station& station, const Options& options) : station(station), json(options.json)
    {
        if (!options.quiet && isLiveConsole(StandardError))
            live.emplace(StandardError);
    }

    // What happened since the last call, then the running ports over the last ones.
    void show()
    {
        const std::vector<std::string> notices = station.takeNotices();
        const std::vector<PortResult> results = station.takeResults();
        if (live && (!notices.empty() || !results.empty()))
            live->erase();
        for (const std::string& notice : notices)
            std::fprintf(stderr, "%s\n", printable(notice).c_str());
        if (!outputClosed)
            showResults(results);
        if (live)
            live->draw(runningRows(station.view()));
    }

    // Standard output is closed (its reader has gone): the results cannot be shown.
    bool closed() const { return outputClosed; }

    void end()
    {
        if (live)
            live->erase();
        const std::string totals = "totals: " + totalsText(station.view().totals) + "\n";
        // With --json, standard output holds nothing but the results' lines; closed, it takes nothing.
        std::fputs(totals.c_str(), json || outputClosed ? stderr : stdout);
    }

private:
    void showResults(const std::vector<PortResult>& results)
    {
        for (const PortResult& ended : results)
            std::printf("%s\n", json ? jsonLine(resultJson(ended.result, ended.image->image, station.name(),
                                                            ended.image->release))
                                             .c_str()
                                      : resultLine(ended).c_str());
        // A fixture reads the results as they come, also through a pipe.
        std::fflush(stdout);
        if (std::ferror(stdout)) {
            outputClosed = true;
            std::fputs("t728k-flash: standard output is closed: no new module is started; the runs under way finish\n",
                       stderr);
        }
    }

    Station& station;
    const bool json;
    std::optional<LiveDisplay> live;
    bool outputClosed = false;
};

// "T728K_01.ccy: 4096 bytes, 16 pages, SHA-256 9f2c…", and on a line ", line 3, released by
// anna at 2026-12-13T14:02:11Z" (or ", line 3, unreleased"); "line 3: no release in force"
// for a station started before its line's first release.
std::string imageFacts(const RunImage* current, const std::optional<std::string>& line, const LineStanding& standing)
{
    if (!current)
        return "line " + line.value_or("") + ": " + (standing.hold ? standing.hold->bar : "");
    const FlashImage& image = current->image;
    std::string facts = image.path + ": " + std::to_string(image.bytes.size()) + " bytes, " +
                        std::to_string(image.pages) + " pages, SHA-256 " + image.sha256;
    const LineRelease& release = current->release;
    if (release.line)
        facts += ", line " + *release.line + ", " + (release.unreleased ? "unreleased" : release.released.value_or(""));
    return facts;
}

}  // namespace

int watchAdapters(Station& station, const Options& options)
{
    if (!options.quiet)
        std::fprintf(stderr, "%s%s\nwaiting for adapters; Ctrl+C ends\n",
                     printable(imageFacts(station.image().get(), station.line(), station.standing())).c_str(),
                     options.ports.patterns.empty() ? "" : (", ports " + options.ports.text()).c_str());
    WatchOutput output(station, options);
    output.show();  // the notices on the image, before anything is sent
    // Set when the first interrupt stops the station: the next one cuts the wait for the database short.
    std::function<bool()> cutShort;
    for (bool stopping = false;;) {
        if (interruptRaised && !stopping) {
            station.stopAll();
            stopping = true;
            cutShort = interruptFromNowOn();
        }
        if (output.closed())
            station.finishRuns();
        {
            const InterruptsBlocked onlyTheMainThreadTakesThem;
            station.poll();
        }
        // Asked before the results are shown, so that the last run's result is among them.
        const bool ended = station.stopped();
        output.show();
        if (ended)
            break;
        std::this_thread::sleep_for(PollInterval);
    }
    station.finishRecords(LastRunsWait, cutShort);
    output.show();  // the records the database did not get
    output.end();
    return ExitInterrupted;
}
