#include "flash/Watch.h"

#include "flash/ExitStatus.h"
#include "flash/Interrupt.h"
#include "flash/LiveDisplay.h"
#include "platform/console/Console.h"
#include "platform/console/StandardInput.h"
#include "runs/JsonLine.h"
#include "runs/ShownText.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// "1-2.4  PL0001", and the module's scanned serial after them where it has one.
std::string portName(const std::string& path, const std::string& serial, const std::optional<std::string>& module)
{
    return path + "  " + serial + (module ? "  " + *module : "");
}

// "1-2.4  PL0001  flashed  Memory Flashed  41.2 s", and "  unreleased" after a run of an
// image let through that is not the line's release.
std::string resultLine(const PortResult& ended)
{
    const RunResult& result = ended.result;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", result.duration.count());
    return printable(portName(ended.path, result.adapter.serial, result.scan.module) + "  " +
                     (result.unplugged ? "unplugged" : outcomeWord(result.outcome)) + "  " +
                     result.status.value_or("-") + "  " + seconds +
                     (ended.image->release.unreleased ? "  unreleased" : "") + (result.scan.reflash ? "  re-flash" : ""));
}

// What a port waits for before its module starts, where a scan holds it; "" where nothing does.
std::string scanWaitLine(const PortView& port)
{
    if (port.state != PortState::Waiting || port.scanWait == ScanWait::None)
        return {};
    return printable(portName(port.path, port.adapter.serial, port.module) + "  " + portStateText(port));
}

std::vector<ProgressRow> runningRows(const StationView& view)
{
    std::vector<ProgressRow> rows;
    for (const PortView& port : view.ports)
        if (port.state == PortState::Running)
            rows.push_back({printable(portName(port.path, port.adapter.serial, port.module)), port.progress});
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
        std::vector<std::string> notices = station.takeNotices();
        const std::vector<PortResult> results = station.takeResults();
        const StationView view = station.view();
        for (std::string& line : scanLines(view))
            notices.push_back(std::move(line));
        if (live && (!notices.empty() || !results.empty()))
            live->erase();
        for (const std::string& notice : notices)
            std::fprintf(stderr, "%s\n", printable(notice).c_str());
        if (!outputClosed)
            showResults(results);
        if (live)
            live->draw(runningRows(view));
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
    // The scan waiting for the next module and each port's wait for a scan, each once as it comes.
    std::vector<std::string> scanLines(const StationView& view)
    {
        std::vector<std::string> lines;
        if (view.waitingScan != saidScan && view.waitingScan)
            lines.push_back("next module: " + printable(*view.waitingScan));
        saidScan = view.waitingScan;
        for (const PortView& port : view.ports) {
            std::string wait = scanWaitLine(port);
            if (wait != saidWaits[port.path] && !wait.empty())
                lines.push_back(wait);
            saidWaits[port.path] = std::move(wait);
        }
        return lines;
    }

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
    std::optional<std::string> saidScan;
    std::map<std::string, std::string> saidWaits;  // by port: the wait last said
};

// ", scans required from standard input": the first line's word on the scans in force.
std::string scansFacts(const ScanChoice& scans)
{
    if (scans.mode == ScanMode::Off)
        return {};
    return std::string(", scans ") + scanModeWord(scans.mode) +
           (scans.pattern ? " matching " + scans.pattern->text() : "") + " from " +
           (scans.scanner ? "the scanner on " + *scans.scanner : "standard input");
}

// Scans as lines on standard input, a terminal's unechoed; the end of the input ends no station.
class ScanLines {
public:
    // Waits up to `wait`, until a scan has ended: a scanner types a byte at a time, and no
    // byte may cost the station a poll of its own.
    std::vector<ScanRead> take(std::chrono::milliseconds wait)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (auto left = wait; left > std::chrono::milliseconds::zero();
             left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
            if (input.ended()) {
                std::this_thread::sleep_until(until);
                return {};
            }
            std::vector<ScanRead> scans = splitter.feed(input.read(left));
            if (input.ended())
                std::fputs("t728k-flash: standard input has ended: no more scans come from it; the station goes on\n",
                           stderr);
            if (!scans.empty())
                return scans;
        }
        return {};
    }

private:
    StandardInput input;
    ScanSplitter splitter;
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
        std::fprintf(stderr, "%s%s%s\nwaiting for adapters; Ctrl+C ends\n",
                     printable(imageFacts(station.image().get(), station.line(), station.standing())).c_str(),
                     options.ports.patterns.empty() ? "" : (", ports " + options.ports.text()).c_str(),
                     printable(scansFacts(options.scans)).c_str());
    // Before the live display's first line: the terminal echoes no scan into it.
    std::optional<ScanLines> scanLines;
    if (options.scans.mode != ScanMode::Off && !options.scans.scanner)
        scanLines.emplace();
    WatchOutput output(station, options);
    output.show();  // the notices on the image, before anything is sent
    // Set when the first interrupt stops the station: the next one cuts the wait for the database short.
    std::function<bool()> cutShort;
    std::vector<ScanRead> scans;  // ended since the last poll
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
        // After the poll: a module plugged in before a scan ended takes the scan that waited before it.
        for (const ScanRead& scan : std::exchange(scans, {}))
            station.scan(scan);
        // Asked before the results are shown, so that the last run's result is among them.
        const bool ended = station.stopped();
        output.show();
        if (ended)
            break;
        if (scanLines)
            scans = scanLines->take(PollInterval);
        else
            std::this_thread::sleep_for(PollInterval);
    }
    station.finishRecords(LastRunsWait, cutShort);
    output.show();  // the records the database did not get
    output.end();
    return ExitInterrupted;
}
