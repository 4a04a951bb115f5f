// A keyboard-wedge scanner's typing for the station shift: each module's label typed on a
// station's standard input just before its plug-in, at a scanner's speed.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

// A scan as a keyboard-wedge scanner sends it: a label of LabelBytes, typed at its speed.
inline constexpr std::size_t LabelBytes = 32;
inline constexpr std::chrono::microseconds ScannerByteTime{470};  // 64 bytes in about 30 ms

inline std::string labelOf(std::size_t module)
{
    const std::string prefix = "T728K-LABEL-2027-01-";
    const std::string number = std::to_string(module);
    return prefix + std::string(LabelBytes - prefix.size() - number.size(), '0') + number;
}

// Types each module's label on `fd` just before its plug-in, in plug-in order: each scan
// done before the plug-in, and before the next module's scan begins (a module every
// `spacing` seconds), the lead scattered within that: scans fall anywhere in the poll cycle.
inline void typeLabels(int fd, const std::vector<double>& plugAt, double spawnedAt, double spacing)
{
    const double typing = std::chrono::duration<double>(ScannerByteTime * (LabelBytes + 1)).count();
    const auto leadOf = [&](std::size_t module) {
        constexpr std::size_t Spread = 1000;
        const double share = static_cast<double>(module * 2654435761U % Spread) / Spread;  // a fixed scramble
        return typing + share * (spacing * 0.9 - typing);
    };
    std::vector<std::size_t> order(plugAt.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::ranges::sort(order, {}, [&](std::size_t i) { return plugAt[i]; });
    for (const std::size_t module : order) {
        const double typeAt = spawnedAt + plugAt[module] - leadOf(module);
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(typeAt))));
        for (const char byte : labelOf(module) + "\r") {
            if (::write(fd, &byte, 1) != 1)
                return;
            std::this_thread::sleep_for(ScannerByteTime);
        }
    }
}
