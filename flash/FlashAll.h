// Every chosen adapter at once, each run on its own thread.
#pragma once

#include "runs/Adapters.h"
#include "runs/FlashImage.h"
#include "runs/RunResult.h"

#include <functional>
#include <vector>

enum class ProgressDisplay {
    None,        // --quiet
    Live,        // standard error is a terminal: lines drawn over themselves
    TenthLines,  // anything else: a plain line per adapter at each tenth of each phase
};

// Called on a run's own thread as soon as that run has ended, to keep its record.
using RunEnded = std::function<void(const RunResult&)>;

// The results in the order of `adapters`. Returns once every adapter is released.
std::vector<RunResult> flashAdapters(const std::vector<Adapter>& adapters, const FlashImage& image,
                                     ProgressDisplay display, const RunEnded& ended);
