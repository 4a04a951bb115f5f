// The station's scans: each module's serial bound to the runs that flash it, and a
// module flashed with the image before started only when its label is scanned again.
#include "station/StationState.h"

#include "runs/ShownText.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

std::string shownScan(const std::string& scan)
{
    return "\"" + printable(scan) + "\"";
}

std::string pathsOf(const std::vector<Port*>& ports)
{
    std::string paths;
    for (const Port* port : ports)
        paths += (paths.empty() ? "" : ", ") + port->listed.path;
    return paths;
}

// "flashed before at 2027-01-05T05:10:00.000Z on station-1, port 1-2.4".
std::string earlierText(const RunRecord& run)
{
    return "flashed before at " + isoTime(run.time) + " on " + printable(run.station) +
           (run.port ? ", port " + printable(*run.port) : "");
}

}  // namespace

void Station::scan(const ScanRead& read)
{
    std::vector<Port*> claimed;
    {
        const std::lock_guard lock(state->mutex);
        if (state->settings.scanMode == ScanMode::Off)
            return;
        state->takeScan(read);
        if (state->autoStart && state->startable())
            claimed = state->claimWaiting();
    }
    state->startRuns(claimed);
}

void Station::State::takeScan(const ScanRead& read)
{
    if (read.refused)
        return refuseScan("scan " + shownScan(read.text) + " refused: " + *read.refused);
    const std::string& serial = read.text;
    if (settings.serialPattern && !settings.serialPattern->matches(serial))
        return refuseScan("scan " + shownScan(serial) + " refused: it does not match the serial pattern " +
                          printable(settings.serialPattern->text()));
    for (auto& [path, port] : ports)
        if (port.scanWait == ScanWait::Rescan && port.scan.module == serial) {
            port.scanWait = ScanWait::None;
            port.scan.reflash = true;
            port.earlier.clear();
            scanNote.reset();
            return;
        }
    for (auto& [path, port] : ports)
        if (port.present && port.scan.module == serial)
            return refuseScan("scan " + shownScan(serial) + " refused: it names the module still plugged in on " + path);
    std::vector<Port*> asking;
    for (auto& [path, port] : ports)
        if (port.scanWait == ScanWait::Scan)
            asking.push_back(&port);
    const auto picked = std::ranges::find_if(asking, &Port::picked);
    if (picked != asking.end() || asking.size() == 1)
        return bind(picked != asking.end() ? **picked : *asking.front(), serial);
    if (!asking.empty())
        return refuseScan("scan " + shownScan(serial) + " refused: " + std::to_string(asking.size()) +
                          " modules wait for a scan (" + pathsOf(asking) +
                          "): plug one module at a time, or click the waiting tile first");
    if (waitingScan && *waitingScan != serial)
        refuseScan("scan " + shownScan(serial) + " replaces " + shownScan(*waitingScan) + ", which waited for the next module");
    else
        scanNote.reset();
    waitingScan = serial;
}

void Station::State::refuseScan(std::string why)
{
    scanNote = why;
    notices.add(std::move(why));
}

void Station::State::bindFresh()
{
    std::vector<Port*> fresh;
    for (auto& [path, port] : ports)
        if (std::exchange(port.fresh, false) && port.present)
            fresh.push_back(&port);
    if (settings.scanMode == ScanMode::Off || fresh.empty())
        return;
    // A scan names one module: of several that came at once, none is surely its.
    if (waitingScan && fresh.size() > 1) {
        refuseScan("scan " + shownScan(*waitingScan) + " is dropped: " + std::to_string(fresh.size()) +
                   " modules came at once (" + pathsOf(fresh) + "); plug one module at a time");
        waitingScan.reset();
    }
    for (Port* port : fresh) {
        if (waitingScan)
            bind(*port, *std::exchange(waitingScan, std::nullopt));
        else if (settings.scanMode == ScanMode::Required)
            port->scanWait = ScanWait::Scan;
    }
}

void Station::State::bind(Port& port, std::string module)
{
    scanNote.reset();
    port.scan.module = std::move(module);
    port.scanWait = ScanWait::None;
    port.picked = false;
    checkHistory(port);
}

void Station::State::checkHistory(Port& port)
{
    // A line without a release in force holds the port anyway.
    if (!image || !port.scan.module)
        return;
    const std::string& sha256 = image->image.sha256;
    const std::string& module = *port.scan.module;
    const auto own = std::ranges::find_if(ownFlashes.rbegin(), ownFlashes.rend(), [&](const RunRecord& run) {
        return run.module == module && run.imageSha256 == sha256;
    });
    if (own != ownFlashes.rend())
        return flashedBefore(port, *own);
    if (!settings.earlierFlash)
        return;
    port.scanWait = ScanWait::History;
    errands.post([this, at = &port, plugs = port.plugs, module, sha256] {
        std::optional<RunRecord> earlier;
        try {
            earlier = settings.earlierFlash(module, sha256);
        } catch (const std::exception&) {
            // A database that cannot answer knows of no earlier run.
        }
        std::vector<Port*> claimed;
        {
            const std::lock_guard lock(mutex);
            if (at->plugs != plugs || at->scanWait != ScanWait::History)
                return;  // the module left meanwhile
            if (earlier)
                flashedBefore(*at, *earlier);
            else
                at->scanWait = ScanWait::None;
            // A module the database does not know starts at once, as on a scan.
            if (autoStart && startable() && at->ready()) {
                claim(*at);
                claimed.push_back(at);
            }
        }
        startRuns(claimed);
    });
}

void Station::State::flashedBefore(Port& port, const RunRecord& earlier)
{
    port.scanWait = ScanWait::Rescan;
    port.earlier = earlierText(earlier);
}

void Station::State::nameModule(const Port& port, RunResult& result) const
{
    if (settings.scanMode == ScanMode::Off)
        return;
    result.scan = port.scan;
    result.scan.mode = scanModeWord(settings.scanMode);
}

void Station::State::rememberFlash(const Port& port, const RunResult& result)
{
    if (result.outcome != RunOutcome::Flashed || !result.scan.module)
        return;
    RunRecord run;
    run.time = std::chrono::duration_cast<std::chrono::milliseconds>(result.started.time_since_epoch()).count();
    run.station = station;
    run.port = port.listed.path;
    run.imageSha256 = port.image->image.sha256;
    run.module = result.scan.module;
    run.result = outcomeWord(result.outcome);
    ownFlashes.push_back(std::move(run));
}

bool Station::State::mayStartAgain(Port& port)
{
    if (port.state != PortState::Ended || !port.scan.module)
        return true;
    // Started again by hand: the module it flashed is flashed before now.
    port.state = PortState::Waiting;
    port.scan.reflash = false;
    checkHistory(port);
    return port.ready();
}
