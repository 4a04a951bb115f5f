// How a benchmark's program gets the simulated driver library: a Linux program has
// the shared library preloaded; a Windows program (the library named is the DLL, the
// program run through a runner such as wine) loads the DLL beside it, chosen with
// T728K_DRIVER.
#pragma once

#include <string>

// The environment setting that makes the program use `library`.
inline std::string simulatedDriverSetting(const std::string& library)
{
    return library.ends_with(".dll") ? "T728K_DRIVER=sim" : "LD_PRELOAD=" + library;
}
