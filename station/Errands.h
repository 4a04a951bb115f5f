// One thread for the station's slow errands, done in the order given: asking a
// database about a module may take seconds, which neither the front end's thread
// nor a run may wait for.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class Errands {
public:
    Errands() = default;
    // Lets the errand under way finish and drops the rest, as stop() does.
    ~Errands();
    Errands(const Errands&) = delete;
    Errands& operator=(const Errands&) = delete;

    // From any thread; the thread starts with the first errand.
    void post(std::function<void()> errand);
    // Lets the errand under way finish and drops the rest; no errand is done after it.
    void stop();

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> waiting;
    bool ending = false;
    std::thread thread;
};
