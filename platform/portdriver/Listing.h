// A serial driver's listing: the adapters of a walk over the system, then the
// ports named in the environment. The calls that follow a count within one
// listing may take its walk while it is young, so they see the adapters it
// counted; past that the system is walked again, so a port plugged in since shows.
#pragma once

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace portdriver {

template <typename Port>
class Listing {
public:
    using Clock = std::chrono::steady_clock;
    using Ports = std::vector<Port> (*)();

    // The adapters found by one walk, and when.
    struct Walk {
        std::vector<Port> adapters;
        Clock::time_point at;
    };

    // `walkAdapters` walks the system; `namedPorts` reads the environment at every listing.
    Listing(Ports walkAdapters, Ports namedPorts) : walkAdapters(walkAdapters), namedPorts(namedPorts) {}

    // A walk now, kept as the last.
    std::shared_ptr<const Walk> walkAfresh()
    {
        auto walk = std::make_shared<const Walk>(Walk{walkAdapters(), Clock::now()});
        std::lock_guard lock(mutex);
        lastWalk = walk;
        return walk;
    }

    // The last walk while it is young, else a fresh one.
    std::shared_ptr<const Walk> youngWalk()
    {
        {
            std::lock_guard lock(mutex);
            if (lastWalk && Clock::now() - lastWalk->at < walkLifetime)
                return lastWalk;
        }
        return walkAfresh();
    }

    // Drops the last walk: the next listing walks afresh.
    void forget()
    {
        std::lock_guard lock(mutex);
        lastWalk.reset();
    }

    // The adapters of `walk`, then the ports the environment names now.
    std::vector<Port> ports(const Walk& walk) const
    {
        std::vector<Port> ports = walk.adapters;
        std::ranges::move(namedPorts(), std::back_inserter(ports));
        return ports;
    }

    std::vector<Port> portsAfresh() { return ports(*walkAfresh()); }
    std::vector<Port> portsOfYoungWalk() { return ports(*youngWalk()); }

private:
    // Far longer than a listing's calls take, far shorter than unplugging one adapter and plugging in another.
    static constexpr auto walkLifetime = std::chrono::seconds{1};

    const Ports walkAdapters;
    const Ports namedPorts;
    std::mutex mutex;
    std::shared_ptr<const Walk> lastWalk;  // guarded by mutex
};

}  // namespace portdriver
