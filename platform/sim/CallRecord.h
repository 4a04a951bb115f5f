// The simulated adapter's record of driver calls and its call log, for the adapter's
// own use: kept only while recording or logging, so a long run on the virtual clock
// pays nothing for them.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::SetLatencyTimer) + 1;
inline constexpr std::size_t kMostArgs = 3;

// A call's arguments by value, kept on the stack until a record wants them.
struct Args {
    std::array<uint64_t, kMostArgs> values{};
    std::size_t count = 0;
};

template <typename... Values>
Args argsOf(Values... values)
{
    return {{static_cast<uint64_t>(values)...}, sizeof...(Values)};
}

inline uintptr_t handleValue(FT_HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// The calls in the order they ended, the frames each device took, and the log; all under
// one lock that a device's lock may take, never the other way round.
class CallRecord {
public:
    void clear();
    void setRecording(bool on) { recording = on; }
    const std::vector<Call>& calls() const { return record; }
    // A device's written frames, kept in `frames` that this record's lock guards.
    std::vector<std::string> frames(const std::vector<std::string>& deviceFrames);
    void openLog(const char* path);

    // Kept out of the hot path: with neither a record nor a log a call ends here.
    // `deviceFrames`: where the device of the call keeps its frames (null for none).
    void finish(Op op, FT_HANDLE handle, const Args& args, FT_STATUS status, uint32_t transferred,
                std::vector<std::string>* deviceFrames, std::string_view frame)
    {
        if (recording.load(std::memory_order_relaxed) || logging.load(std::memory_order_relaxed))
            keep(Call{op, handle, {args.values.begin(), args.values.begin() + args.count}, status, transferred},
                 deviceFrames, frame);
    }

private:
    [[gnu::noinline]] void keep(Call call, std::vector<std::string>* deviceFrames, std::string_view frame);

    std::atomic<bool> recording = true;
    std::atomic<bool> logging = false;
    std::mutex mutex;
    std::vector<Call> record;
    std::ofstream log;  // survives reset(): it is configured once per process
};

}  // namespace sim
