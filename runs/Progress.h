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
    std::optional<std::string> failure{};  // once failed: the last status text, the reason
    Seconds inPhase{};     // since the phase began: sending or verifying
};

// How many tenths of the current phase are done.
int tenthsDone(int32_t position, int32_t maximum);

// The time still needed to send and verify every whole page of the gauge's image, at
// the rate of the stage the run is in; nothing while no byte of the stage has moved yet.
std::optional<Seconds> timeLeft(const ProgressSnapshot& progress);

// Minutes and seconds, "m:ss".
std::string clockText(Seconds time);

// "PL0001  sending    42%  10752/25600 bytes  0:05 elapsed  0:07 left";
// "WB0002  failed: Error No Header  11%  300/2600 bytes  0:03 elapsed"
std::string progressLine(std::string_view serial, const ProgressSnapshot& progress);
