#include "link/Location.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Paths that have an id, and the id: both directions must agree.
struct Location {
    const char* path;
    uint32_t id;
};

constexpr Location kLocations[] = {
    {"1-1", 0x11},
    {"1-2.4", 0x124},
    {"3-15", 0x3F},
    {"15-15.15", 0xFFF},
    {"2-1.1.1", 0x2111},
    {"1-2.3.4.5.6.7.8", 0x12345678},        // seven tiers: all 32 bits
    {"15-15.15.15.15.15.15.15", 0xFFFFFFFF},
};

TEST(Location, PathAndIdGiveEachOther)
{
    for (const Location& location : kLocations) {
        EXPECT_EQ(locationId(location.path), location.id) << location.path;
        EXPECT_EQ(locationPath(location.id), std::optional<std::string>(location.path)) << std::hex << location.id;
    }
}

TEST(Location, PathsWithoutAnIdGiveNone)
{
    constexpr const char* kPaths[] = {
        "",
        "1",                  // a bus without a port
        "1-",
        "-2",
        "16-1",               // bus above one hex digit
        "1-16",               // port above one hex digit
        "1-2.16.3",
        "0-1",                // no bus or port 0
        "1-0",
        "1-2.3.4.5.6.7.8.9",  // eight tiers: deeper than USB allows
        "1-2..4",
        "1-2.4.",
        "1-2-4",
        "a-2",
        "1-+2",
        "1-2.4:1.0",          // an interface, not a device
        " 1-2",
    };
    for (const char* path : kPaths)
        EXPECT_EQ(locationId(path), std::nullopt) << '"' << path << '"';
}

TEST(Location, IdsThatAreNoLocationGiveNoPath)
{
    constexpr uint32_t kIds[] = {
        0x0,
        0x1,         // a bus without a port
        0xF,
        0x102,       // port 0 below bus 1
        0x1204,      // a port 0 between others
        0x10000001,
    };
    for (uint32_t id : kIds)
        EXPECT_EQ(locationPath(id), std::nullopt) << std::hex << id;
}

}  // namespace
