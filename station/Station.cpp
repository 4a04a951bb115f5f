#include "station/Station.h"

#include "database/ModuleRuns.h"
#include "link/Link.h"
#include "station/PortListing.h"
#include "station/StationState.h"

#include <algorithm>
#include <utility>

std::variant<std::unique_ptr<Station>, std::string> Station::open(const StationSettings& settings)
{
    auto state = std::make_unique<State>();
    state->settings = settings;
    auto chosen = chosenImage(settings.imagePath, settings.line, state->imageBuffer);
    if (const auto* problem = std::get_if<std::string>(&chosen))
        return *problem;
    LineImage& first = std::get<LineImage>(chosen);
    for (std::string& note : first.notes)
        state->notices.add(std::move(note));
    if (!settings.line || settings.line->imagePath) {
        state->imageStamp = stampOf(settings.imagePath);
        state->loadedSha256 = first.image.sha256;
    }
    state->standing = first.standing;
    // A station started before its line's first release, or while its release cannot be
    // read, holds its ports until one comes.
    if (first.standing.hold == noReleaseHold(settings.line ? settings.line->line : ""))
        state->notices.add(noReleaseNotice(settings.line->line));
    if (!first.standing.hold) {
        if (const auto note = partPageNote(first.image))
            state->notices.add(*note);
        state->image = std::make_shared<const RunImage>(static_cast<const RunImage&>(first));
    }
    if (!driverOpensByLocationOrSerial())
        state->notices.add("the driver library cannot open an adapter by its port: each run opens the adapter at the "
                           "index a listing just gave it, which an adapter plugged or unplugged meanwhile shifts");
    state->autoStart = settings.autoStart;
    // Last: with a database, its shipper's thread starts telling the notices.
    auto records = RunRecords::open(settings.logPath, settings.database,
                                    [shared = state.get()](const std::string& text) { shared->notice(text); });
    if (const auto* problem = std::get_if<std::string>(&records))
        return *problem;
    state->records.emplace(std::move(std::get<RunRecords>(records)));
    // With a database, a module flashed on any station counts, not only on this one.
    if (settings.database && !settings.earlierFlash)
        state->settings.earlierFlash = [conninfo = *settings.database, shared = state.get()](const std::string& module,
                                                                                           const std::string& sha256) {
            std::string problem;
            auto earlier = latestFlash(conninfo, module, sha256, &problem);
            if (!problem.empty())
                shared->notice("the database did not say whether a module was flashed before (" + problem +
                               "): only this station's own runs were looked at");
            return earlier;
        };
    // A file let through as unreleased is flashed whatever the line's release.
    if (settings.line && !settings.line->unreleased)
        state->follower = followLine(
            *settings.line, first,
            [shared = state.get()](std::shared_ptr<const RunImage> image, const LineStanding& standing,
                                   const std::string& notice) {
                const std::lock_guard lock(shared->mutex);
                shared->image = std::move(image);
                shared->standing = standing;
                shared->notices.add(notice);
            },
            [shared = state.get()](const std::vector<LineWithdrawal>& told) { shared->withdrawn(told); },
            [shared = state.get()](const std::string& text) { shared->notice(text); });
    state->began = settings.now();
    return std::unique_ptr<Station>(new Station(std::move(state)));
}

Station::Station(std::unique_ptr<State> state) : state(std::move(state)) {}

Station::~Station()
{
    stopAll();
    // An errand may start a run: none is left to do before the runs are joined.
    state->errands.stop();
    // Joins every run's thread while the ports they report to still exist.
    for (auto& [path, port] : state->ports)
        if (port.thread.joinable())
            port.thread.join();
}

void Station::poll()
{
    std::vector<ListedPort> listed = listPorts();
    state->noticeImageChange();

    std::vector<Port*> claimed;
    {
        const std::lock_guard lock(state->mutex);
        const PortPatterns& owned = state->settings.ports;
        const bool portless = std::ranges::any_of(listed, [](const ListedPort& port) { return !port.adapter.location; });
        if (portless && !state->portlessSaid) {
            state->portlessSaid = true;
            state->notices.add(owned.patterns.empty()
                                   ? "the driver library lists no USB ports: ports are told apart by the adapters' serial numbers"
                                   : "the driver library lists no USB ports: no adapter is taken, since the station's "
                                     "ports " + owned.text() + " match USB ports only");
        }
        // Another station's adapters: no port, no run, not even a look at their lines.
        std::erase_if(listed, [&](const ListedPort& port) { return !owned.owns(port.adapter); });
        followListing(state->ports, listed);
        state->bindFresh();
        if (state->autoStart && state->startable())
            claimed = state->claimWaiting();
    }
    state->startRuns(claimed);
}

void Station::State::noticeImageChange()
{
    // A file that is gone or unreadable gives no stamp, which differs from the kept one and so
    // counts as a change. Once that is said, the disk is not asked again.
    if (!imageStamp || imageChangeSaid || stampOf(settings.imagePath) == imageStamp)
        return;
    imageChangeSaid = true;
    notice(settings.imagePath + " changed on disk; the station goes on with the image it loaded at the start (SHA-256 " +
           loadedSha256 + ")");
}

void Station::tell(std::string notice)
{
    state->notice(std::move(notice));
}

void Station::State::notice(std::string text)
{
    // Takes the mutex itself, so code that already holds it must call notices.add() directly, as
    // poll() does.
    const std::lock_guard lock(mutex);
    notices.add(std::move(text));
}

StationView Station::view() const
{
    StationView view;
    // Outside the station's lock, which the shipper's warnings take: the two locks need no order.
    view.database = state->records->database();
    const std::lock_guard lock(state->mutex);
    for (const auto& [path, port] : state->ports) {
        view.totals.counts.flashed += port.counts.flashed;
        view.totals.counts.failed += port.counts.failed;
        view.totals.counts.cancelled += port.counts.cancelled;
        view.ports.push_back(port.view(path));
        if (state->standing.hold)
            view.ports.back().held = state->standing.hold->tile;
    }
    std::ranges::sort(view.ports, portPathBefore, &PortView::path);
    view.totals.unitsPerHour = unitsPerHour(view.totals.counts, state->settings.now() - state->began);
    view.autoStart = state->autoStart;
    view.stopping = !state->starting();
    view.scanMode = state->settings.scanMode;
    view.waitingScan = state->waitingScan;
    view.scanNote = state->scanNote;
    return view;
}

std::shared_ptr<const RunImage> Station::image() const
{
    const std::lock_guard lock(state->mutex);
    return state->image;
}

const std::string& Station::name() const
{
    return state->station;
}

const PortPatterns& Station::ports() const
{
    // A reference without the lock: the settings are filled in by open() before the Station
    // exists. It is valid as long as the Station.
    return state->settings.ports;
}

LineStanding Station::standing() const
{
    const std::lock_guard lock(state->mutex);
    return state->standing;
}

std::optional<std::string> Station::line() const
{
    if (!state->settings.line)
        return std::nullopt;
    return state->settings.line->line;
}

void Station::start(const std::string& path)
{
    std::vector<Port*> claimed;
    {
        const std::lock_guard lock(state->mutex);
        const auto found = state->ports.find(path);
        if (found == state->ports.end() || !state->startable())
            return;
        Port& port = found->second;
        if (port.scanWait == ScanWait::Scan) {
            for (auto& [other, each] : state->ports)
                each.picked = false;
            port.picked = true;
            return;
        }
        if (!port.startable() || !state->mayStartAgain(port))
            return;
        state->claim(port);
        claimed.push_back(&port);
    }
    state->startRuns(claimed);
}

void Station::startAll()
{
    std::vector<Port*> claimed;
    {
        const std::lock_guard lock(state->mutex);
        // Ended ports are left out, so this does not flash a finished module again.
        if (state->startable())
            claimed = state->claimWaiting();
    }
    state->startRuns(claimed);
}

void Station::setAutoStart(bool on)
{
    const std::lock_guard lock(state->mutex);
    // Starts nothing by itself: ports already Waiting are claimed at the next poll().
    state->autoStart = on;
}

void Station::stopAll()
{
    state->stop = true;
}

void Station::finishRuns()
{
    const std::lock_guard lock(state->mutex);
    state->finishing = true;
}

bool Station::stopped() const
{
    const std::lock_guard lock(state->mutex);
    // Both parts are needed: an idle station between two modules has no Running port either, yet
    // may still start one.
    return !state->starting() && std::ranges::none_of(state->ports, [](const auto& entry) {
               return entry.second.state == PortState::Running;
           });
}

void Station::finishRecords(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort)
{
    // Called without the lock, since it may wait up to `limit` and notices from the records need
    // the mutex meanwhile.
    if (const auto left = state->records->finish(limit, cutShort))
        state->notice(*left);
}

std::vector<std::string> Station::notices() const
{
    const std::lock_guard lock(state->mutex);
    return state->notices.lines();
}

std::vector<std::string> Station::takeNotices()
{
    const std::lock_guard lock(state->mutex);
    return state->notices.take();
}

std::vector<PortResult> Station::takeResults()
{
    const std::lock_guard lock(state->mutex);
    // Swapped for an empty list under the lock, so each result is handed out once and a run ending
    // just after goes into the next batch.
    return std::exchange(state->results, {});
}
