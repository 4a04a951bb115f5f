// A serial driver's open lines by handle. A handle is a number issued once and
// never again, looked up here and never dereferenced: a null, stale or made-up
// handle is refused without touching memory. A caller keeps its line alive while
// it uses it, even if another thread closes the handle meanwhile.
#pragma once

#include "link/UsbDriver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace portdriver {

template <typename Line>
class HandleTable {
public:
    FT_HANDLE add(std::shared_ptr<Line> line)
    {
        std::lock_guard lock(mutex);
        lines.emplace(++lastHandle, std::move(line));
        return reinterpret_cast<FT_HANDLE>(lastHandle);
    }

    // `operation` on the line of `handle`, outside the table's lock; FtInvalidHandle for a handle not open.
    template <typename Operation>
    FT_STATUS on(FT_HANDLE handle, Operation operation)
    {
        const std::shared_ptr<Line> line = find(handle);
        if (!line)
            return FtInvalidHandle;
        return operation(*line);
    }

    // The line of `handle`, no longer in the table: it closes once its last user lets go.
    std::shared_ptr<Line> remove(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        auto removed = lines.extract(reinterpret_cast<std::uintptr_t>(handle));
        return removed ? std::move(removed.mapped()) : nullptr;
    }

private:
    std::shared_ptr<Line> find(FT_HANDLE handle)
    {
        std::lock_guard lock(mutex);
        const auto found = lines.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == lines.end() ? nullptr : found->second;
    }

    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<Line>> lines;
    std::uintptr_t lastHandle = 0;  // 0 stays unissued: the null handle
};

}  // namespace portdriver
