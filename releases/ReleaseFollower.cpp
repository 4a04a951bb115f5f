#include "releases/ReleaseFollower.h"

#include "platform/threads/BackgroundThread.h"
#include "releases/ReleaseSource.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The pause before trying an unreachable server again grows from the first to the last.
constexpr std::chrono::milliseconds FirstPause{100};
constexpr std::chrono::milliseconds LongestPause{2000};

}  // namespace

ReleaseFollower::ReleaseFollower(Settings settings, Start start, Changed changed, Warning warn,
                                 ReleasesWithdrawn withdrawn)
    : settings(std::move(settings)), owner(copyOwner(this->settings.conninfo, this->settings.line)),
      changed(std::move(changed)), warn(std::move(warn)), withdrawn(std::move(withdrawn)), known(std::move(start.sha256)),
      standing(std::move(start.standing)),
      offlineSince(standing.onCopySince),
      thread(backgroundThread([this] { follow(); }))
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
        const std::optional<std::string> unreachable = followConnected();
        // Whatever went wrong, the next attempt starts on a new connection.
        database.reset();
        if (stopping)
            return;
        // A spell of answers has ended: the pauses start short again.
        pause = offlineSince ? std::min(pause * 2, LongestPause) : FirstPause;
        if (unreachable)
            offline(*unreachable);
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, pause, [this] { return stopping.load(); });
    }
}

std::optional<std::string> ReleaseFollower::followConnected()
{
    auto connected = Database::connect(settings.conninfo, [this] { return stopping.load(); });
    if (auto* problem = std::get_if<std::string>(&connected)) {
        if (stopping)
            return std::nullopt;
        const ReleaseAnswer answer = notConnected(*problem, settings.conninfo);
        if (const auto* refused = std::get_if<ReleaseRefused>(&answer)) {
            holdRefused(refused->why);
            return std::nullopt;
        }
        return std::move(*problem);
    }
    database.emplace(std::move(std::get<Database>(connected)));
    // Listening before the first fetch: a release made in between is heard of, not missed.
    if (auto problem = database->listen(ReleasesChannel))
        return std::move(*problem);
    // The first look on a new connection is a whole one: the database may not be the one before.
    bool whole = true;
    for (Clock::time_point nextFetch = Clock::now(); !stopping;) {
        if (Clock::now() >= nextFetch) {
            if (auto lost = fetch(std::exchange(whole, false)))
                return lost;
            tellWithdrawals();
            nextFetch = Clock::now() + PollFallback;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFetch - Clock::now());
        auto heard = database->notifications(std::max(left, std::chrono::milliseconds(0)));
        if (auto* problem = std::get_if<std::string>(&heard))
            return std::move(*problem);
        // Other lines' releases are announced on the same channel.
        if (std::ranges::find(std::get<std::vector<std::string>>(heard), settings.line) !=
            std::get<std::vector<std::string>>(heard).end())
            nextFetch = Clock::now();
    }
    return std::nullopt;
}

std::optional<std::string> ReleaseFollower::fetch(bool whole)
{
    // Most looks find the release unchanged: its SHA-256 alone is asked for, and the
    // image only once it differs, rather than the whole image every few seconds.
    if (!whole && fromDatabase && releaseUnchanged()) {
        if (Clock::now() - lastConfirmed >= ConfirmEvery) {
            lastConfirmed = Clock::now();
            if (const auto problem = confirmLineRelease(owner, WallClock::now()))
                warnOnce(*problem);
        }
        return std::nullopt;
    }
    std::vector<std::string> notes;
    ReleaseAnswer answer = askForRelease(*database, owner, notes);
    for (const std::string& note : notes)
        warnOnce(note);
    if (auto* unreachable = std::get_if<DatabaseUnreachable>(&answer))
        return std::move(unreachable->why);
    if (const auto* refused = std::get_if<ReleaseRefused>(&answer)) {
        holdRefused(refused->why);
        return std::nullopt;
    }
    auto& current = std::get<ReleaseRead>(answer).current;
    lastConfirmed = Clock::now();
    fromDatabase = true;
    offlineSince.reset();
    LineStanding now{current ? std::nullopt : std::optional(noReleaseHold(settings.line)), std::nullopt};
    const std::optional<std::string> sha256 = current ? std::optional(current->release.sha256) : std::nullopt;
    // The same release as the copy or before the hold: only where it comes from changed.
    const std::string notice = sha256 != known ? (current ? lineText(settings.line) + ": now " + releaseText(current->release)
                                                         : noReleaseNotice(settings.line))
                                               : "the database answers again: line " + settings.line +
                                                     " follows its releases, " + sinceText(WallClock::now());
    tell(std::move(current), std::move(now), notice);
    return std::nullopt;
}

bool ReleaseFollower::releaseUnchanged()
{
    // A problem is the whole fetch's to tell.
    const auto inForce = currentReleases(*database, settings.line);
    const auto* releases = std::get_if<std::vector<ReleaseEvent>>(&inForce);
    return releases && (releases->empty() ? std::nullopt : std::optional(releases->front().sha256)) == known;
}

void ReleaseFollower::tellWithdrawals()
{
    if (!withdrawn)
        return;
    const auto found = withdrawalsAfter(*database, settings.line, lastWithdrawal);
    const auto* withdrawals = std::get_if<std::vector<LineWithdrawal>>(&found);
    if (!withdrawals || withdrawals->empty())
        return;
    lastWithdrawal = withdrawals->back().number;
    withdrawn(*withdrawals);
}

void ReleaseFollower::holdRefused(const std::string& why)
{
    fromDatabase = false;
    tell(std::nullopt, {refusedHold(settings.line, why)}, refusedNotice(settings.line, why, WallClock::now()));
}

void ReleaseFollower::offline(const std::string& why)
{
    fromDatabase = false;
    if (!offlineSince)
        offlineSince = WallClock::now();
    auto copy = usableCopy(owner, settings.offlineFor, WallClock::now());
    if (auto* kept = std::get_if<KeptRelease>(&copy)) {
        const std::string notice = onCopyNotice(settings.line, why, *kept, *offlineSince);
        tell(std::move(kept->image), {std::nullopt, offlineSince}, notice);
        return;
    }
    tell(std::nullopt, {noCopyHold(settings.line)},
         noCopyNotice(settings.line, why, std::get<std::string>(copy), *offlineSince));
}

void ReleaseFollower::tell(std::optional<ReleasedImage> release, LineStanding now, const std::string& notice)
{
    std::optional<std::string> sha256 = release ? std::optional(release->release.sha256) : std::nullopt;
    if (sha256 == known && now == standing)
        return;
    known = std::move(sha256);
    standing = now;
    changed({std::move(release), std::move(now), notice});
}

void ReleaseFollower::warnOnce(const std::string& text)
{
    // Asked again every few seconds: told once.
    if (text == lastWarning)
        return;
    lastWarning = text;
    warn(text);
}
