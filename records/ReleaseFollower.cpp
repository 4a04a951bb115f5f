#include "records/ReleaseFollower.h"

#include "platform/threads/BackgroundThread.h"
#include "records/ReleaseCache.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The pause before trying an unreachable server again grows from the first to the last.
constexpr std::chrono::milliseconds FirstPause{100};
constexpr std::chrono::milliseconds LongestPause{2000};

}  // namespace

ReleaseFollower::ReleaseFollower(std::string conninfo, std::string line, std::optional<std::string> known,
                                 Changed changed, Warning warn)
    : conninfo(std::move(conninfo)), line(std::move(line)), changed(std::move(changed)), warn(std::move(warn)),
      known(std::move(known)), thread(backgroundThread([this] { follow(); }))
{
}

ReleaseFollower::~ReleaseFollower()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    stopped.notify_all();
    thread.join();
}

void ReleaseFollower::follow()
{
    std::chrono::milliseconds pause = FirstPause;
    while (!stopping) {
        const std::string problem = followConnected();
        // Whatever went wrong, the next attempt starts on a new connection.
        database.reset();
        if (stopping)
            return;
        // A spell of answers has ended: the pauses start short again.
        pause = available ? FirstPause : std::min(pause * 2, LongestPause);
        changeAvailability(false, problem);
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, pause, [this] { return stopping.load(); });
    }
}

std::string ReleaseFollower::followConnected()
{
    auto connected = Database::connect(conninfo, [this] { return stopping.load(); });
    if (auto* problem = std::get_if<std::string>(&connected))
        return std::move(*problem);
    database.emplace(std::move(std::get<Database>(connected)));
    // Listening before the first fetch: a release made in between is heard of, not missed.
    if (auto problem = database->listen(ReleasesChannel))
        return std::move(*problem);
    changeAvailability(true, "");
    for (Clock::time_point nextFetch = Clock::now(); !stopping;) {
        if (Clock::now() >= nextFetch) {
            if (auto problem = fetch())
                return std::move(*problem);
            nextFetch = Clock::now() + PollFallback;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFetch - Clock::now());
        auto heard = database->notifications(std::max(left, std::chrono::milliseconds(0)));
        if (auto* problem = std::get_if<std::string>(&heard))
            return std::move(*problem);
        // Other lines' releases are announced on the same channel.
        if (std::ranges::find(std::get<std::vector<std::string>>(heard), line) !=
            std::get<std::vector<std::string>>(heard).end())
            nextFetch = Clock::now();
    }
    return "stopped";
}

std::optional<std::string> ReleaseFollower::fetch()
{
    // Most looks find the release unchanged: its SHA-256 alone is asked for, and the
    // image only once it differs, rather than the whole image every few seconds.
    if (releaseUnchanged()) {
        releaseTold.reset();
        return std::nullopt;
    }
    auto fetched = fetchCurrentRelease(*database, line);
    if (const auto* problem = std::get_if<ReleaseProblem>(&fetched)) {
        // The server gone, or the release itself at fault (an image that does not match, no
        // table yet)? A connection that still answers tells them apart.
        if (stopping || std::holds_alternative<std::string>(database->select("SELECT 1", {})))
            return problem->text;
        // Asked again every few seconds: told once.
        if (releaseTold != problem->text) {
            releaseTold = problem->text;
            warn(problem->text + "; the station goes on with the release it has");
        }
        return std::nullopt;
    }
    releaseTold.reset();
    auto& current = std::get<std::optional<ReleasedImage>>(fetched);
    std::optional<std::string> sha256 = current ? std::optional(current->release.sha256) : std::nullopt;
    if (sha256 == known)
        return std::nullopt;
    known = std::move(sha256);
    // The copy first: a station told of the change may rely on it.
    if (const auto problem = keepLineRelease(line, current))
        warn(*problem);
    changed(std::move(current));
    return std::nullopt;
}

bool ReleaseFollower::releaseUnchanged()
{
    // A problem is the whole fetch's to tell.
    const auto inForce = currentReleases(*database, line);
    const auto* releases = std::get_if<std::vector<ReleaseEvent>>(&inForce);
    return releases && (releases->empty() ? std::nullopt : std::optional(releases->front().sha256)) == known;
}

void ReleaseFollower::changeAvailability(bool nowAvailable, const std::string& reason)
{
    if (nowAvailable == available)
        return;
    available = nowAvailable;
    warn(available ? "the database answers again: line " + line + " follows its releases"
                   : "the database cannot be reached (" + reason + "): line " + line +
                         " goes on with the release it has");
}
