// The bench's figures: the median and the worst over the stations and the rounds,
// against the goal of at most 2 s, plus one module where the modules flow.
#pragma once

#include "bench/linefollow/Rounds.h"

#include <vector>

namespace linefollow {

// Prints the figures of both ways on standard output; whether both met their goals.
bool printFigures(const std::vector<double>& waiting, const Flow& flowing, int rounds);

}  // namespace linefollow
