// Follows a production line's current release on a thread of its own, for a station:
// told of each release and withdrawal through LISTEN, it fetches the line's release
// in force, checks it and keeps the station's copy; it also asks every few seconds,
// in case a notification was lost (and while it cannot listen). The database away:
// one warning, and one when it is back; the station goes on with what it has.
#pragma once

#include "records/Database.h"
#include "records/Releases.h"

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
    // The release now in force, or nullopt where the line has none; called on the
    // follower's thread, only when it differs from the last one known.
    using Changed = std::function<void(std::optional<ReleasedImage>)>;
    // One line of text for the operator: the database gone or back, a release unusable.
    using Warning = std::function<void(const std::string&)>;

    // `known`: the SHA-256 of the release the station starts with (nullopt: none).
    ReleaseFollower(std::string conninfo, std::string line, std::optional<std::string> known, Changed changed,
                    Warning warn);
    ~ReleaseFollower();  // stops at once (the wait on the server given up) and joins
    ReleaseFollower(const ReleaseFollower&) = delete;
    ReleaseFollower& operator=(const ReleaseFollower&) = delete;

    // The line's release is fetched this often even when no notification comes.
    static constexpr std::chrono::seconds PollFallback{5};

private:
    void follow();
    // Connects, listens and follows until the connection fails: why it did.
    std::string followConnected();
    // Fetches the line's release and tells of a change; what the connection failed of, if it did.
    std::optional<std::string> fetch();
    // True where the line's release in force is the one known, asked without its image.
    bool releaseUnchanged();
    void changeAvailability(bool available, const std::string& reason);

    const std::string conninfo;
    const std::string line;
    const Changed changed;
    const Warning warn;

    // The follower's thread only.
    std::optional<std::string> known;        // the SHA-256 in force when last fetched
    std::optional<std::string> releaseTold;  // the problem with the release last warned of
    bool available = true;                   // whether the database answered last time
    std::optional<Database> database;

    std::mutex mutex;
    std::condition_variable stopped;
    std::atomic<bool> stopping{false};  // set under the mutex; the waits on the server ask it too
    std::thread thread;  // last: started once everything it uses is made
};
