// What a port's tile shows, worked out from the station's view of the port: the texts,
// the colour, the icon and the bar. A tile repaints only when its look changes.
#pragma once

#include "station/Station.h"

#include <QString>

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
    QString path;      // "1-2.4"
    QString serial;    // the adapter's serial number
    QString headline;  // "empty", "waiting", "sending 42 %", "flashed", "failed", "unplugged"
    // Why it failed (the status text, and the box text where one was due), why it waits,
    // "unreleased image" where it sends one, and "withdrawn release" where its module was
    // flashed with a release withdrawn since
    QString reason;
    TileColour colour = TileColour::Grey;
    TileIcon icon = TileIcon::Empty;
    int permille = 0;  // the bar: the current phase's share done
    QString elapsed;   // "0:11" once the port has had a run
    QString counts;    // "3 flashed, 1 failed"
    bool startable = false;  // an adapter is there and no run: Start runs it (again)

    bool operator==(const TileLook&) const = default;
};

TileLook tileLook(const PortView& port);
