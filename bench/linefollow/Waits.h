// The bench's clocks and its waits: a wait looks every few milliseconds and fails
// past a limit, saying what never came, or at once when the bench is interrupted.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace linefollow {

using Clock = std::chrono::steady_clock;

// Longer than any wait here should take: past it a station, the server or t728k-release hangs.
inline constexpr auto Hang = std::chrono::seconds{30};

// Seconds since 1970, as the run records' times.
double now();

// Waits until `reached`; past Hang, fails saying what never came.
void waitFor(const std::string& what, const std::function<bool()>& reached);

// Waits until the wall clock shows `wall`, in seconds since 1970.
void sleepUntil(double wall);

// From now on SIGINT and SIGTERM end the wait under way with an exception: the
// stations and the cluster are stopped on the way out.
void endWaitsOnInterrupt();

}  // namespace linefollow
