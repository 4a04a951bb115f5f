#include "station/Errands.h"

#include "platform/threads/BackgroundThread.h"

Errands::~Errands()
{
    {
        const std::lock_guard lock(mutex);
        ending = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void Errands::post(std::function<void()> errand)
{
    {
        const std::lock_guard lock(mutex);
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
