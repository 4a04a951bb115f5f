#include "station/Errands.h"

#include "platform/threads/BackgroundThread.h"

Errands::~Errands()
{
    stop();
}

void Errands::stop()
{
    std::thread worker;
    {
        const std::lock_guard lock(mutex);
        ending = true;
        worker = std::move(thread);
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

void Errands::post(std::function<void()> errand)
{
    {
        const std::lock_guard lock(mutex);
        if (ending)
            return;
        waiting.push_back(std::move(errand));
        if (!thread.joinable())
            thread = backgroundThread([this] { work(); });
    }
    wake.notify_one();
}

void Errands::work()
{
    for (;;) {
        std::function<void()> errand;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return ending || !waiting.empty(); });
            if (ending)
                return;
            errand = std::move(waiting.front());
            waiting.pop_front();
        }
        errand();
    }
}
