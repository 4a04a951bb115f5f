// What the simulated adapter recorded, picked out for tests.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <algorithm>
#include <string>
#include <vector>

// The driver calls of one kind since reset.
inline std::vector<sim::Call> callsOf(sim::Op op)
{
    std::vector<sim::Call> found;
    for (const sim::Call& call : sim::calls())
        if (call.op == op)
            found.push_back(call);
    return found;
}

// Frames the adapter took since `from` (a count of frames taken before).
inline std::vector<std::string> framesFrom(std::size_t from)
{
    const std::vector<std::string> all = sim::writtenFrames();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}
