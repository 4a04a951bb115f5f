// Follows a production line's current release on a thread of its own, for a station:
// told of each release and withdrawal through LISTEN, it fetches the line's release
// in force, checks it and keeps the station's copy, and tells the line's withdrawals
// as they come (those of releases no longer current too); it also asks every few seconds,
// in case a notification was lost (and while the release cannot be read). Where the
// release comes from meanwhile, and when new modules are held, is ReleaseSource's rule.
#pragma once

#include "database/Database.h"
#include "releases/LineImage.h"
#include "releases/ReleaseCache.h"
#include "releases/Releases.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ReleaseFollower {
public:
    struct Settings {
        std::string conninfo;
        std::string line;
        std::chrono::seconds offlineFor;  // how long the copy serves after it was last confirmed
    };
    // What the station starts with: the SHA-256 of its image (nullopt: none), and where from.
    struct Start {
        std::optional<std::string> sha256;
        LineStanding standing;
    };
    // What new modules get now (nullopt: none), where from or why not, and what the operator is told.
    struct Now {
        std::optional<ReleasedImage> release;
        LineStanding standing;
        std::string notice;
    };
    // Called on the follower's thread, only when the image or the standing changes.
    using Changed = std::function<void(Now)>;
    // One line of text for the operator: a copy that cannot be kept, a release unusable.
    using Warning = std::function<void(const std::string&)>;

    // `withdrawn`, where given: called on the follower's thread with the withdrawals not told yet.
    ReleaseFollower(Settings settings, Start start, Changed changed, Warning warn, ReleasesWithdrawn withdrawn = {});
    ~ReleaseFollower();  // stops at once (the wait on the server given up) and joins
    ReleaseFollower(const ReleaseFollower&) = delete;
    ReleaseFollower& operator=(const ReleaseFollower&) = delete;

    // The line's release is fetched this often even when no notification comes.
    static constexpr std::chrono::seconds PollFallback{5};
    // The copy's confirmation is written at most this often.
    static constexpr std::chrono::minutes ConfirmEvery{1};

private:
    void follow();
    // Connects, listens and follows until the connection fails: why, where the database
    // cannot be reached; nullopt where a server answered but refused (the hold is told).
    std::optional<std::string> followConnected();
    // Asks for the line's release and tells what changed: why, where the connection was lost.
    std::optional<std::string> fetch(bool whole);
    // True where the line's release in force is the one known, asked without its image.
    bool releaseUnchanged();
    // Tells the withdrawals made since the last told; a problem is the release's fetch to tell.
    void tellWithdrawals();
    // A server answers but does not give the release: new modules are held.
    void holdRefused(const std::string& why);
    // The database cannot be reached: the copy serves, or new modules are held.
    void offline(const std::string& why);
    void tell(std::optional<ReleasedImage> release, LineStanding standing, const std::string& notice);
    void warnOnce(const std::string& text);

    const Settings settings;
    const CopyOwner owner;
    const Changed changed;
    const Warning warn;
    const ReleasesWithdrawn withdrawn;

    // The follower's thread only.
    std::optional<std::string> known;  // the SHA-256 new modules get now
    std::int64_t lastWithdrawal = 0;   // the number of the last withdrawal told
    LineStanding standing;
    bool fromDatabase = false;  // what new modules get is what the database last said
    std::optional<WallClock::time_point> offlineSince;
    std::chrono::steady_clock::time_point lastConfirmed;
    std::string lastWarning;
    std::optional<Database> database;

    std::mutex mutex;
    std::condition_variable stopped;
    std::atomic<bool> stopping{false};  // set under the mutex; the waits on the server ask it too
    std::thread thread;  // last: started once everything it uses is made
};
