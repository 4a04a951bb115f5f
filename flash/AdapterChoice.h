// The adapters the command line chooses among the attached ones.
#pragma once

#include "flash/Options.h"
#include "runs/Adapters.h"

#include <span>
#include <string>
#include <vector>

// The adapters the options choose, in listing order, or why none can be flashed.
struct Choice {
    std::vector<Adapter> adapters;
    std::string problem;  // set when `adapters` is empty
};
Choice chooseAdapters(std::span<const Adapter> attached, const Options& options);
