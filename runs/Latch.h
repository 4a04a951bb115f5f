// A single-use count down, as std::latch, on a mutex and a condition variable.
// The Windows build's standard library (MinGW-w64, GCC 12) waits on a std::latch
// without holding the lock its count-down notifies under: a waiter can miss the
// last count-down and sleep for ever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

class Latch {
public:
    explicit Latch(std::ptrdiff_t expected) : left(expected) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    void count_down()
    {
        const std::lock_guard lock(mutex);
        if (--left == 0)
            reachedZero.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        reachedZero.wait(lock, [this] { return left == 0; });
    }

    void arrive_and_wait()
    {
        count_down();
        wait();
    }

private:
    std::mutex mutex;
    std::condition_variable reachedZero;
    std::ptrdiff_t left;
};
