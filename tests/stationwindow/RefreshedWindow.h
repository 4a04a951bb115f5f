// Waits for what a station's window shows in real time (a release, the database going
// and coming back), refreshing it as its timer would, bounded by a patience.
#pragma once

#include "stationwindow/StationWindow.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

// Long enough for a loaded machine; a test that passes never waits for it.
inline constexpr std::chrono::seconds WindowPatience{20};

// Refreshes `window` until `reached`, or fails once the patience is spent.
inline void refreshUntil(StationWindow& window, const std::function<bool()>& reached, const char* what)
{
    for (const auto giveUp = std::chrono::steady_clock::now() + WindowPatience;;) {
        window.refresh();
        if (reached())
            return;
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "never " << what;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Refreshes `window` until no port of `station` runs any more.
inline void refreshUntilIdle(StationWindow& window, const Station& station)
{
    refreshUntil(
        window,
        [&] {
            return std::ranges::none_of(station.view().ports,
                                        [](const PortView& port) { return port.state == PortState::Running; });
        },
        "idle");
    window.refresh();  // a run may have ended since the last refresh
}
