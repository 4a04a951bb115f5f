// The latch every run of t728k-flash --all passes before it sends: the last to
// arrive must wake every waiter, however late it comes.
#include "runs/Latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Latch, TheLastArrivalWakesTheWaiterHoweverLateItComes)
{
    // The count-down comes later each round, sweeping over the moment the waiter
    // goes to sleep; a missed wake-up fails the test by time-out.
    constexpr int Rounds = 2000;
    for (int round = 0; round < Rounds; ++round) {
        Latch opening(1);
        std::atomic<bool> waiting{false};
        std::jthread waiter([&] {
            waiting = true;
            opening.wait();
        });
        while (!waiting)
            std::this_thread::yield();
        std::atomic<int> delay{0};
        while (delay.fetch_add(1, std::memory_order_relaxed) < round * 10) {
        }
        opening.count_down();
    }
}

}  // namespace
