// What a port's tile shows, worked out from the station's view of the port: the texts,
// the colour, the icon and the bar; and how the tiles share the screen. The same for
// every front end that draws tiles; a tile repaints only when its look changes.
#pragma once

#include "station/StationView.h"

#include <cstdint>
#include <string>

// Readable at a glance from two metres, and never alone: a word and an icon go with it.
enum class TileColour : uint8_t {
    Grey,     // empty, or a run that was cancelled
    Neutral,  // an adapter waiting for its start
    Blue,     // running
    Green,    // flashed
    Red,      // failed or unplugged mid-run
};

enum class TileIcon : uint8_t { Empty, Waiting, Running, Flashed, Failed, Cancelled };

struct TileLook {
    std::string path;      // "1-2.4"
    std::string serial;    // the adapter's serial number
    std::string module;    // the module's serial as scanned, beside the port's path; escaped
    std::string headline;  // "empty", "waiting", "sending 42 %", "flashed", "failed", "unplugged"
    // Why it failed (the status text, and the box text where one was due), why it waits,
    // "unreleased image" where it sends one, and "withdrawn release" where its module was
    // flashed with a release withdrawn since
    std::string reason;
    TileColour colour = TileColour::Grey;
    TileIcon icon = TileIcon::Empty;
    int permille = 0;  // the bar: the current phase's share done
    std::string elapsed;   // "0:11" once the port has had a run
    std::string counts;    // "3 flashed, 1 failed"
    bool startable = false;  // an adapter is there and no run: Start runs it (again)
    bool takesScan = false;  // waits for a scan among others: a click makes the next scan its module's

    bool operator==(const TileLook&) const = default;
};

TileLook tileLook(const PortView& port);

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// The tile's fill for a colour, and its text's: white, or near-black on Neutral.
Rgb tileFill(TileColour colour);
Rgb tileText(TileColour colour);

// The tiles' grid, in pixels of a 96-DPI layout (the Qt window's logical pixels).
inline constexpr double TileAspect = 1.9;  // wide enough for a port path, a serial number and a Start button
inline constexpr int TileSpacing = 8;      // between tiles
inline constexpr int LargestTileWidth = 720;
inline constexpr int LargestTileHeight = 380;

// The unit of a tile's inner layout: an eighth of its height, within legible bounds.
inline constexpr int TileUnitsHigh = 8;  // the tile's height in units, top line to counts
int tileUnit(int tileHeight);

// Columns for `tiles` tiles of about TileAspect in an area of `width` by `height`.
int gridColumns(int tiles, int width, int height);

// The grid of `tiles` tiles in that area: its columns and each tile's size; tile `at`
// is at column at % columns, row at / columns, TileSpacing apart.
struct TileGridShape {
    int columns = 1;
    int tileWidth = 0;
    int tileHeight = 0;
};
TileGridShape tileGrid(int tiles, int width, int height);
