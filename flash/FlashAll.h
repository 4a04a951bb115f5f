// Every chosen adapter at once, each run on its own thread.
#pragma once

#include "runs/Adapters.h"
#include "runs/FlashImage.h"
#include "runs/LineSink.h"
#include "runs/RunResult.h"

#include <vector>

enum class ProgressDisplay {
    None,        // --quiet
    Live,        // standard error is a terminal: lines drawn over themselves
    TenthLines,  // anything else: a plain line per adapter at each tenth of each phase
};

// The results in the order of `adapters`. Each run's JSON line goes to `log`, where
// given, as soon as that run has ended. Returns once every adapter is released.
std::vector<RunResult> flashAdapters(const std::vector<Adapter>& adapters, const FlashImage& image,
                                     ProgressDisplay display, LineSink* log);
