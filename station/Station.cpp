#include "station/Station.h"

#include "link/Link.h"
#include "platform/files/File.h"
#include "platform/nodes/DeviceNodes.h"
#include "records/StationDefaults.h"
#include "runs/AdapterRun.h"
#include "runs/JsonLine.h"
#include "station/PortListing.h"
#include "platform/files/PathText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The image file as it was when the station read it: a change in any of these is a new file.
struct FileStamp {
    FileIdentity identity;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path)
{
    const std::filesystem::path file = pathOf(path);
    const auto identity = identityAt(file);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const auto modified = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file, error);
    if (!identity || error)
        return std::nullopt;
    return FileStamp{*identity, size, modified};
}

}  // namespace

struct Port {
    ListedPort listed;  // the adapter there now, or the last one
    bool present = false;
    PortState state = PortState::Empty;
    bool unplugged = false;
    std::optional<RunResult> last;
    PortCounts counts;
    std::unique_ptr<AdapterRun> run;  // the run under way, or the last one: its progress stays readable
    std::jthread thread;
};

struct Station::State {
    StationSettings settings;
    uint8_t imageBuffer[ImageBufferSize];
    FlashImage image;
    const std::string station = stationName();  // in every record
    std::optional<FileStamp> imageStamp;
    bool imageChangeSaid = false;
    std::chrono::steady_clock::time_point began;

    std::atomic<bool> stop{false};
    SharedByRuns shared{image, stop, nullptr, nullptr};

    mutable std::mutex mutex;  // guards everything below
    std::map<std::string, Port, std::less<>> ports;  // by path; a node stays put while its run's thread refers to it
    bool autoStart = true;
    bool finishing = false;  // finishRuns(): no run starts, those under way go on
    std::vector<std::string> notices;
    bool portlessSaid = false;
    std::vector<PortResult> results;

    // Last, so that it goes first: its shipper tells the notices until it has stopped.
    std::optional<RunRecords> records;

    void startRun(Port& port);
    void runEnded(Port& port, const RunResult& result);
    void noticeImageChange();
    void notice(const std::string& text);
};

const char* portStateWord(PortState state)
{
    switch (state) {
    case PortState::Empty: return "empty";
    case PortState::Waiting: return "waiting";
    case PortState::Running: return "running";
    case PortState::Ended: return "ended";
    }
    return "";
}

double yieldOf(const PortCounts& counts)
{
    const int ended = counts.flashed + counts.failed;
    return ended > 0 ? static_cast<double>(counts.flashed) / ended : 0;
}

std::string totalsText(const StationTotals& totals)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d flashed, %d failed, yield %.1f %%, %.1f units per hour", totals.counts.flashed,
                  totals.counts.failed, yieldOf(totals.counts) * 100, totals.unitsPerHour);
    return text;
}

std::string portStateText(const PortView& port)
{
    if (port.state == PortState::Empty || port.state == PortState::Waiting)
        return portStateWord(port.state);
    const Phase phase = port.progress.phase;
    if (phase == Phase::Sending || phase == Phase::Verifying) {
        const int32_t percent = port.progress.maximum > 0
                                    ? static_cast<int32_t>(int64_t{port.progress.position} * 100 / port.progress.maximum)
                                    : 0;
        return std::string(phaseWord(phase)) + " " + std::to_string(percent) + " %";
    }
    std::string text = port.unplugged ? "unplugged" : phaseWord(phase);
    if ((phase == Phase::Failed || port.unplugged) && port.status)
        text += ": " + *port.status;
    return text;
}

std::variant<std::unique_ptr<Station>, std::string> Station::open(const StationSettings& settings)
{
    auto state = std::make_unique<State>();
    state->settings = settings;
    const auto loaded = loadFlashImage(settings.imagePath, state->imageBuffer);
    if (const auto* problem = std::get_if<std::string>(&loaded))
        return *problem;
    state->image = std::get<FlashImage>(loaded);
    state->imageStamp = stampOf(settings.imagePath);
    if (const auto note = partPageNote(state->image))
        state->notices.push_back(*note);
    if (!driverOpensByLocationOrSerial())
        state->notices.push_back("the driver library cannot open an adapter by its port: each run opens the adapter at the "
                                 "index a listing just gave it, which an adapter plugged or unplugged meanwhile shifts");
    state->autoStart = settings.autoStart;
    // Last: with a database, its shipper's thread starts telling the notices.
    auto records = RunRecords::open(settings.logPath, settings.database,
                                    [shared = state.get()](const std::string& text) { shared->notice(text); });
    if (const auto* problem = std::get_if<std::string>(&records))
        return *problem;
    state->records.emplace(std::move(std::get<RunRecords>(records)));
    state->began = settings.now();
    return std::unique_ptr<Station>(new Station(std::move(state)));
}

Station::Station(std::unique_ptr<State> state) : state(std::move(state)) {}

Station::~Station()
{
    stopAll();
    // Joins every run's thread while the ports they report to still exist.
    for (auto& [path, port] : state->ports)
        if (port.thread.joinable())
            port.thread.join();
}

void Station::poll()
{
    std::vector<ListedPort> listed = listPorts();
    state->noticeImageChange();

    const std::lock_guard lock(state->mutex);
    const PortPatterns& owned = state->settings.ports;
    const bool portless = std::ranges::any_of(listed, [](const ListedPort& port) { return !port.adapter.location; });
    if (portless && !state->portlessSaid) {
        state->portlessSaid = true;
        state->notices.push_back(owned.patterns.empty()
                                     ? "the driver library lists no USB ports: ports are told apart by the adapters' serial numbers"
                                     : "the driver library lists no USB ports: no adapter is taken, since the station's "
                                       "ports " + owned.text() + " match USB ports only");
    }
    // Another station's adapters: no port, no run, not even a look at their lines.
    std::erase_if(listed, [&](const ListedPort& port) { return !owned.owns(port.adapter); });
    for (auto& [path, port] : state->ports) {
        const auto found = std::ranges::find(listed, path, &ListedPort::path);
        const bool present = found != listed.end();
        const bool newAdapter = present && (!port.present || found->adapter.serial != port.listed.adapter.serial);
        port.present = present;
        if (port.state == PortState::Running)
            continue;  // the run notices an unplug itself and ends
        if (newAdapter) {
            port.listed = *found;
            port.state = PortState::Waiting;
            port.unplugged = false;
        } else if (!present && !(port.state == PortState::Ended && port.unplugged)) {
            // An unplugged run stays red on an empty port until the next adapter comes.
            port.state = PortState::Empty;
        }
    }
    for (const ListedPort& adapter : listed) {
        if (!state->ports.contains(adapter.path)) {
            Port& port = state->ports[adapter.path];
            port.listed = adapter;
            port.present = true;
            port.state = PortState::Waiting;
        }
    }

    if (state->autoStart && !state->stop && !state->finishing)
        for (auto& [path, port] : state->ports)
            if (port.state == PortState::Waiting)
                state->startRun(port);
}

void Station::State::startRun(Port& port)
{
    if (port.thread.joinable())
        port.thread.join();  // the last run has ended: only its thread's exit is left
    port.state = PortState::Running;
    port.unplugged = false;
    // The listing names no tty node: asked once a run, so that a refused open can name the
    // line's holder, and the record names the node as t728k-flash's do.
    const std::map<std::string, std::string> nodes = ttyNodesBySerial();
    const auto node = nodes.find(port.listed.adapter.serial);
    port.listed.adapter.node = node != nodes.end() ? std::optional(node->second) : std::nullopt;
    port.run = std::make_unique<AdapterRun>(port.listed.adapter, shared);
    port.thread = std::jthread([this, &port] { runEnded(port, port.run->run()); });
}

void Station::State::runEnded(Port& port, const RunResult& result)
{
    // A run that failed because its adapter went is told apart by the adapter's absence.
    // Where its line is held by another process, the serial library can name that process.
    const bool unplugged = result.outcome == RunOutcome::Failed && !isListed(port.listed);
    std::optional<std::string> recordProblem;
    try {
        recordProblem = records->keep(jsonLine(resultJson(result, image, station)));
    } catch (const std::exception& error) {
        // The run is over whatever keeping its record costs; the other ports go on.
        recordProblem = port.listed.path + ": the run's record could not be kept: " + error.what();
    }
    const std::lock_guard lock(mutex);
    port.state = PortState::Ended;
    port.unplugged = unplugged;
    port.last = result;
    if (result.outcome == RunOutcome::Flashed)
        ++port.counts.flashed;
    else if (result.outcome == RunOutcome::Failed)
        ++port.counts.failed;
    results.push_back({port.listed.path, result, unplugged});
    if (result.inUse)
        notices.push_back(port.listed.path + ": " + *result.inUse);
    if (result.lockIgnored)
        notices.push_back(port.listed.path + ": " + *result.lockIgnored);
    if (recordProblem)
        notices.push_back(*recordProblem);
}

void Station::State::noticeImageChange()
{
    if (imageChangeSaid || stampOf(settings.imagePath) == imageStamp)
        return;
    imageChangeSaid = true;
    notice(settings.imagePath + " changed on disk; the station goes on with the image it loaded at the start (SHA-256 " +
           image.sha256 + ")");
}

void Station::State::notice(const std::string& text)
{
    const std::lock_guard lock(mutex);
    notices.push_back(text);
}

StationView Station::view() const
{
    const std::lock_guard lock(state->mutex);
    StationView view;
    for (const auto& [path, port] : state->ports) {
        PortView shown{path, port.listed.adapter, port.state, {}, port.unplugged, {}, {}, port.counts};
        if (port.run)
            shown.progress = port.run->progress();
        if (port.last) {
            shown.status = port.last->status;
            shown.message = port.last->message;
        }
        view.totals.counts.flashed += port.counts.flashed;
        view.totals.counts.failed += port.counts.failed;
        view.ports.push_back(std::move(shown));
    }
    std::ranges::sort(view.ports, portPathBefore, &PortView::path);
    const std::chrono::duration<double, std::ratio<3600>> hours = state->settings.now() - state->began;
    view.totals.unitsPerHour = hours.count() > 0 ? view.totals.counts.flashed / hours.count() : 0;
    view.autoStart = state->autoStart;
    view.stopping = state->stop || state->finishing;
    return view;
}

const FlashImage& Station::image() const
{
    return state->image;
}

const std::string& Station::name() const
{
    return state->station;
}

const PortPatterns& Station::ports() const
{
    return state->settings.ports;
}

void Station::start(const std::string& path)
{
    const std::lock_guard lock(state->mutex);
    const auto found = state->ports.find(path);
    if (found == state->ports.end() || state->stop || state->finishing)
        return;
    Port& port = found->second;
    if (port.present && (port.state == PortState::Waiting || port.state == PortState::Ended))
        state->startRun(port);
}

void Station::startAll()
{
    const std::lock_guard lock(state->mutex);
    if (state->stop || state->finishing)
        return;
    for (auto& [path, port] : state->ports)
        if (port.state == PortState::Waiting)
            state->startRun(port);
}

void Station::setAutoStart(bool on)
{
    const std::lock_guard lock(state->mutex);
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
    return (state->stop || state->finishing) && std::ranges::none_of(state->ports, [](const auto& entry) {
               return entry.second.state == PortState::Running;
           });
}

void Station::finishRecords(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort)
{
    if (const auto left = state->records->finish(limit, cutShort))
        state->notice(*left);
}

std::vector<std::string> Station::takeNotices()
{
    const std::lock_guard lock(state->mutex);
    return std::exchange(state->notices, {});
}

std::vector<PortResult> Station::takeResults()
{
    const std::lock_guard lock(state->mutex);
    return std::exchange(state->results, {});
}
