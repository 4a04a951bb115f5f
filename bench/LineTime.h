// What an upload costs on the line itself, and the process's own time, for
// setting a run's cost against the line's.
#pragma once

#include "upload/ImageFile.h"

#include <sys/resource.h>

inline constexpr int FullImagePages = 781;
inline constexpr double LineBaud = 19200;
inline constexpr double BitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
inline constexpr double FlushSeconds = 2.0;     // the flush ends on a read that waits out its time-out

// Seconds a complete upload of whole pages spends on the line, both directions and the flush.
inline double lineSeconds(int pages)
{
    const double sent = 6 + 6 + pages * (PageSize + 1.0) * 2 + 1;  // header, count, pages, "R"
    const double received = 6 + 1 + pages * (1 + PageSize * 2.0);   // identity, acks, read-back
    return (sent + received) * BitsPerCharacter / LineBaud + FlushSeconds;
}

inline double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User and system time of the whole process so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
