// Where a run stands, and how the progress display words it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Phase : uint8_t { Connecting, Sending, Verifying, Flashed, Failed, Cancelled };
inline constexpr std::size_t PhaseCount = 6;

// "connecting", "sending", "verifying", "flashed", "failed", "cancelled".
const char* phaseWord(Phase phase);

using Seconds = std::chrono::duration<double>;

struct ProgressSnapshot {
    Phase phase = Phase::Connecting;
    int32_t position = 0;  // the gauge: bytes sent, then bytes verified
    int32_t maximum = 0;   // the gauge's maximum: the image's bytes
    Seconds elapsed{};     // since the run began
};

// How many tenths of the current phase are done.
int tenthsDone(int32_t position, int32_t maximum);

// The time still needed to send and verify every whole page at the rate achieved so far;
// nothing while no byte has moved yet.
std::optional<Seconds> timeLeft(const ProgressSnapshot& progress, int32_t pages);

// Minutes and seconds, "m:ss".
std::string clockText(Seconds time);

// "PL0001  sending    42%  10752/25600 bytes  0:05 elapsed  0:07 left"
std::string progressLine(std::string_view serial, const ProgressSnapshot& progress, int32_t pages);
