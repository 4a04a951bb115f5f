// What a tile shows for each state of its port: the word, the reason, the colour and the
// icon, the bar and the counts; and the columns of the grid for the screen at hand.
#include "station/TileLook.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// One row of the table below: a port as the helpers build it, and the tile expected for it. The
// fields from headline on are compared one by one with what tileLook returns, so a new field here
// also needs its own check in the test.
struct LookCase {
    const char* given;
    PortView port;
    const char* headline;
    const char* reason;
    TileColour colour;
    TileIcon icon;
    // The bar's length in thousandths, rounded down: position 430 of 1024 gives 419, not 420.
    int permille;
    const char* elapsed;
    bool startable;
};

// GoogleTest finds this overload through the argument's type and uses it to print a failing row.
// Without it the row would come out as raw bytes.
void PrintTo(const LookCase& row, std::ostream* out)
{
    *out << row.given;
}

// Fills in the serial, the elapsed time and the counts whatever the state. A blank serial or
// elapsed time in the Empty and Waiting rows thus shows that the tile drops them because of the
// state, not because the port had none.
PortView portIn(PortState state, Phase phase = Phase::Connecting, int32_t position = 0)
{
    PortView port;
    port.path = "1-2.4";
    port.adapter.serial = "PL0001";
    port.state = state;
    // With a total of 1024, position 100 makes 97 permille and "verifying 9 %", both rounded down.
    // The 11 seconds appear as "0:11" once a run has begun.
    port.progress = {phase, position, 1024, 11s, {}};
    port.counts = {3, 1};
    return port;
}

// Gives a failed run that got to 300 of 1024, which is 292 permille. The tile joins status and
// message with a middle dot and trims the message first: " No Answer 1" loses its leading blank,
// and a message of " " adds neither text nor dot.
PortView failedWith(const char* status, const char* message, bool unplugged = false)
{
    PortView port = portIn(PortState::Ended, Phase::Failed, 300);
    port.status = status;
    port.message = message;
    port.progress.failure = status;
    port.unplugged = unplugged;
    return port;
}

PortView unpluggedMidRun()
{
    // Phase and status are those of a failed run, yet the headline must say "unplugged" and the
    // tile must not be startable. The bar stays where the run broke off: 512 of 1024 is 500
    // permille.
    PortView port = portIn(PortState::Ended, Phase::Failed, 512);
    port.status = "Error Writing";
    port.unplugged = true;
    return port;
}

// Every port of a station whose line has no release in force.
PortView held(PortView port)
{
    // The text becomes the reason on a waiting tile only; a flashed one keeps an empty reason. In
    // both states it makes the tile not startable.
    port.held = "line 3 has no release in force";
    return port;
}

// The last run flashed a release its line has withdrawn since.
PortView withdrawn(PortView port)
{
    // Shown as a reason even on an empty port, so the warning outlasts the module's removal. It
    // leaves the green colour and the start of a flashed tile as they were.
    port.withdrawn = true;
    return port;
}

// A run of an image let through that is not the line's release.
PortView unreleased(PortView port)
{
    // The note comes last in the reason: a failed run shows its status and message first, then
    // "unreleased image".
    port.unreleased = true;
    return port;
}

// A module named by a scan, or waiting for one.
PortView scanned(PortView port, ScanWait wait = ScanWait::None, bool picked = false)
{
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one, "\x1b7" would be a single escape instead of the escape character and a 7.
    port.module = "M-00\x1b" "7";
    port.scanWait = wait;
    // Picking a module changes the reason from asking for a scan to saying the next scan is its
    // own, and turns takesScan off.
    port.picked = picked;
    // Set for every scanned port, but expected in the reason only with ScanWait::Rescan. The other
    // rows check that an earlier flash is not mentioned there.
    port.earlier = "flashed before at 2027-01-05T05:10:00.000Z on line2-a, port 3-1";
    return port;
}

// The rows pair each state with the flags that can override it. Startable needs a port that is
// waiting or ended, still plugged in, not held and not waiting for a scan or a history lookup; the
// withdrawn and unreleased flags do not block it.
const LookCase LookCases[] = {
    {"an empty port", portIn(PortState::Empty), "empty", "", TileColour::Grey, TileIcon::Empty, 0, "", false},
    {"an adapter waiting for its start", portIn(PortState::Waiting), "waiting", "", TileColour::Neutral,
     TileIcon::Waiting, 0, "", true},
    {"a run connecting", portIn(PortState::Running), "connecting", "", TileColour::Blue, TileIcon::Running, 0, "0:11",
     false},
    {"a run sending", portIn(PortState::Running, Phase::Sending, 430), "sending 41 %", "", TileColour::Blue,
     TileIcon::Running, 419, "0:11", false},
    {"a run verifying", portIn(PortState::Running, Phase::Verifying, 100), "verifying 9 %", "", TileColour::Blue,
     TileIcon::Running, 97, "0:11", false},
    {"a module flashed", portIn(PortState::Ended, Phase::Flashed, 1024), "flashed", "", TileColour::Green,
     TileIcon::Flashed, 1000, "0:11", true},
    {"a boot loader that does not answer", failedWith("Error No Header", " No Answer 1"), "failed",
     "Error No Header \u00b7 No Answer 1", TileColour::Red, TileIcon::Failed, 292, "0:11", true},
    {"a box that says only a blank", failedWith("BootError4", " "), "failed", "BootError4", TileColour::Red,
     TileIcon::Failed, 292, "0:11", true},
    {"an adapter unplugged mid-run", unpluggedMidRun(), "unplugged", "Error Writing", TileColour::Red,
     TileIcon::Failed, 500, "0:11", false},
    {"a run stopped by the operator", portIn(PortState::Ended, Phase::Cancelled, 10), "cancelled", "",
     TileColour::Grey, TileIcon::Cancelled, 9, "0:11", true},
    {"an adapter waiting for its line's release", held(portIn(PortState::Waiting)), "waiting",
     "line 3 has no release in force", TileColour::Neutral, TileIcon::Waiting, 0, "", false},
    {"a module flashed before its line's release was withdrawn", held(portIn(PortState::Ended, Phase::Flashed, 1024)),
     "flashed", "", TileColour::Green, TileIcon::Flashed, 1000, "0:11", false},
    {"a module flashed with a release withdrawn since", withdrawn(portIn(PortState::Ended, Phase::Flashed, 1024)),
     "flashed", "withdrawn release", TileColour::Green, TileIcon::Flashed, 1000, "0:11", true},
    {"the empty port of a module flashed with a release withdrawn since", withdrawn(portIn(PortState::Empty)), "empty",
     "withdrawn release", TileColour::Grey, TileIcon::Empty, 0, "", false},
    {"an unreleased image flashed", unreleased(portIn(PortState::Ended, Phase::Flashed, 1024)), "flashed",
     "unreleased image", TileColour::Green, TileIcon::Flashed, 1000, "0:11", true},
    {"an unreleased image failing", unreleased(failedWith("Error No Header", " No Answer 1")), "failed",
     "Error No Header \u00b7 No Answer 1 \u00b7 unreleased image", TileColour::Red, TileIcon::Failed, 292, "0:11",
     true},
    {"a module waiting for its label's scan", scanned(portIn(PortState::Waiting), ScanWait::Scan), "waiting",
     "scan the module's label", TileColour::Neutral, TileIcon::Waiting, 0, "", false},
    {"a clicked module waiting for its scan", scanned(portIn(PortState::Waiting), ScanWait::Scan, true), "waiting",
     "the next scan is this module's", TileColour::Neutral, TileIcon::Waiting, 0, "", false},
    {"a module whose history is looked up", scanned(portIn(PortState::Waiting), ScanWait::History), "waiting",
     "checking the module's history", TileColour::Neutral, TileIcon::Waiting, 0, "", false},
    {"a module flashed before waiting for its second scan", scanned(portIn(PortState::Waiting), ScanWait::Rescan),
     "waiting",
     "flashed before at 2027-01-05T05:10:00.000Z on line2-a, port 3-1: scan the label again to flash it again",
     TileColour::Neutral, TileIcon::Waiting, 0, "", false},
    {"a scanned module flashed", scanned(portIn(PortState::Ended, Phase::Flashed, 1024)), "flashed", "",
     TileColour::Green, TileIcon::Flashed, 1000, "0:11", true},
};

class TileOfAPort : public ::testing::TestWithParam<LookCase> {};

// The checks are EXPECTs, so one run of a row reports every field that differs and not just the
// first.
TEST_P(TileOfAPort, ShowsTheStateInAWordAnIconAndAColour)
{
    const LookCase& row = GetParam();
    const TileLook look = tileLook(row.port);
    EXPECT_EQ(look.path, "1-2.4");
    // The port carries a serial in each row, so the empty string for an empty port has to come
    // from tileLook itself.
    EXPECT_EQ(look.serial, row.port.state == PortState::Empty ? "" : "PL0001");
    EXPECT_EQ(look.headline, row.headline);
    EXPECT_EQ(look.reason, row.reason);
    EXPECT_EQ(look.colour, row.colour);
    EXPECT_EQ(look.icon, row.icon);
    EXPECT_EQ(look.permille, row.permille);
    EXPECT_EQ(look.elapsed, row.elapsed);
    // The counts belong to the port and not to the run: they are expected in every state, on an
    // empty port too.
    EXPECT_EQ(look.counts, "3 flashed, 1 failed");
    EXPECT_EQ(look.startable, row.startable);
    // The serial as scanned, its control characters shown escaped.
    EXPECT_EQ(look.module, row.port.module ? "M-00\\x1b7" : "");
    // True for just one row, the module waiting for its scan that has not been picked. Waiting for
    // the history or for a second scan does not count.
    EXPECT_EQ(look.takesScan, row.port.scanWait == ScanWait::Scan && !row.port.picked);
}

INSTANTIATE_TEST_SUITE_P(Tile, TileOfAPort, ::testing::ValuesIn(LookCases), RowName());

struct ColumnsCase {
    const char* given;
    int tiles;
    int columns;
};

void PrintTo(const ColumnsCase& row, std::ostream* out)
{
    *out << row.given;
}

class GridOnAFullHdScreen : public ::testing::TestWithParam<ColumnsCase> {};

// The area the tiles get in a maximised window on a 1920x1080 screen.
constexpr int FullHdGridWidth = 1900, FullHdGridHeight = 960;
// The smallest tile whose texts stay legible (the tile's unit reaches its smallest there).
constexpr int SmallestLegibleWidth = 200, SmallestLegibleHeight = 96;

// Checks the exact column count and, apart from it, that the tiles stay large enough. If the
// layout rule changes, the size checks still tell whether the new counts are legible.
TEST_P(GridOnAFullHdScreen, ReflowsIntoColumnsThatKeepTheTilesLegible)
{
    const ColumnsCase& row = GetParam();
    const int columns = gridColumns(row.tiles, FullHdGridWidth, FullHdGridHeight);
    EXPECT_EQ(columns, row.columns);
    // Rounds up, since a partly filled row takes a full row's height: five tiles in three columns
    // make (5 + 2) / 3 = 2 rows.
    const int rows = (row.tiles + columns - 1) / columns;
    // The tightest case is 64 tiles in 8 columns and 8 rows, with 1900 / 8 = 237 wide and 960 / 8
    // = 120 high against 200 and 96. Gaps between tiles are not counted.
    EXPECT_GE(FullHdGridWidth / columns, SmallestLegibleWidth);
    EXPECT_GE(FullHdGridHeight / rows, SmallestLegibleHeight);
}

INSTANTIATE_TEST_SUITE_P(Grid, GridOnAFullHdScreen,
                         ::testing::Values(ColumnsCase{"one tile", 1, 1}, ColumnsCase{"four tiles", 4, 2},
                                           ColumnsCase{"sixteen tiles", 16, 4}, ColumnsCase{"sixty-four tiles", 64, 8},
                                           ColumnsCase{"five tiles", 5, 3}),
                         RowName());

}  // namespace
