#include "station/TileLook.h"

#include "runs/ShownText.h"

#include <algorithm>

namespace {

constexpr int PermilleWhole = 1000;
constexpr int SmallestUnit = 12;  // text stays legible on the smallest tiles
constexpr int LargestUnit = 48;   // a lone tile does not shout

TileColour colourOf(const PortView& port)
{
    switch (port.state) {
    case PortState::Empty: return TileColour::Grey;
    case PortState::Waiting: return TileColour::Neutral;
    case PortState::Running: return TileColour::Blue;
    case PortState::Ended: break;
    }
    if (port.unplugged || port.progress.phase == Phase::Failed)
        return TileColour::Red;
    return port.progress.phase == Phase::Flashed ? TileColour::Green : TileColour::Grey;
}

TileIcon iconOf(TileColour colour)
{
    switch (colour) {
    case TileColour::Grey: return TileIcon::Empty;
    case TileColour::Neutral: return TileIcon::Waiting;
    case TileColour::Blue: return TileIcon::Running;
    case TileColour::Green: return TileIcon::Flashed;
    case TileColour::Red: return TileIcon::Failed;
    }
    return TileIcon::Empty;
}

// "Error No Header \u00b7 Header missing": one more fact on the tile's reason line.
void addReason(std::string& reason, const std::string& more)
{
    if (!more.empty())
        reason = (reason.empty() ? std::string() : reason + " \u00b7 ") + more;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int permilleOf(const ProgressSnapshot& progress)
{
    if (progress.phase == Phase::Flashed)
        return PermilleWhole;
    if (progress.maximum <= 0)
        return 0;
    return static_cast<int>(int64_t{progress.position} * PermilleWhole / progress.maximum);
}

}  // namespace

TileLook tileLook(const PortView& port)
{
    TileLook look;
    look.path = port.path;
    look.colour = colourOf(port);
    // An empty port holds no module: the last one's serial number would read as there.
    if (port.state != PortState::Empty) {
        look.serial = printable(port.adapter.serial);
        look.module = printable(port.module.value_or(""));
    }
    // "failed: Error No Header": the word in large letters, the reason below it.
    const std::string state = printable(portStateText(port));
    const auto colon = state.find(": ");
    look.headline = state.substr(0, colon);
    if (colon != std::string::npos)
        look.reason = state.substr(colon + 2);
    // Some boxes say only a blank: nothing to add to the reason then.
    const std::string message = port.message ? trimmed(printable(*port.message)) : std::string();
    addReason(look.reason, message);
    if (port.unreleased)
        addReason(look.reason, "unreleased image");
    if (port.withdrawn)
        addReason(look.reason, "withdrawn release");
    look.icon = port.state == PortState::Ended && port.progress.phase == Phase::Cancelled ? TileIcon::Cancelled
                                                                                          : iconOf(look.colour);
    const bool hadRun = port.state == PortState::Running || port.state == PortState::Ended;
    if (hadRun) {
        look.permille = permilleOf(port.progress);
        look.elapsed = clockText(port.progress.elapsed);
    }
    look.counts = std::to_string(port.counts.flashed) + " flashed, " + std::to_string(port.counts.failed) + " failed";
    // A held port starts once its line has a release again.
    look.startable = !port.held && port.scanWait == ScanWait::None &&
                     (port.state == PortState::Waiting || (port.state == PortState::Ended && !port.unplugged));
    look.takesScan = port.state == PortState::Waiting && port.scanWait == ScanWait::Scan && !port.picked;
    return look;
}

Rgb tileFill(TileColour colour)
{
    switch (colour) {
    case TileColour::Grey: return {0x7a, 0x7a, 0x7a};
    case TileColour::Neutral: return {0xd8, 0xd8, 0xd8};
    case TileColour::Blue: return {0x15, 0x5f, 0xc8};
    case TileColour::Green: return {0x1e, 0x8e, 0x3e};
    case TileColour::Red: return {0xc6, 0x28, 0x28};
    }
    return {0, 0, 0};
}

Rgb tileText(TileColour colour)
{
    return colour == TileColour::Neutral ? Rgb{0x20, 0x20, 0x20} : Rgb{0xff, 0xff, 0xff};
}

int tileUnit(int tileHeight)
{
    return std::clamp(tileHeight / TileUnitsHigh, SmallestUnit, LargestUnit);
}

int gridColumns(int tiles, int width, int height)
{
    // The column count whose tiles, kept to the aspect, come out largest.
    int best = 1;
    double bestHeight = 0;
    for (int columns = 1; columns <= std::max(tiles, 1); ++columns) {
        const int rows = std::max((tiles + columns - 1) / columns, 1);
        const double tileWidth = static_cast<double>(width - (columns - 1) * TileSpacing) / columns;
        const double tileHeight = static_cast<double>(height - (rows - 1) * TileSpacing) / rows;
        const double usable = std::min(tileHeight, tileWidth / TileAspect);
        if (usable > bestHeight + 0.5) {
            bestHeight = usable;
            best = columns;
        }
    }
    return best;
}

TileGridShape tileGrid(int tiles, int width, int height)
{
    TileGridShape grid;
    grid.columns = gridColumns(tiles, width, height);
    const int rows = std::max((tiles + grid.columns - 1) / grid.columns, 1);
    grid.tileWidth = std::min((width - (grid.columns - 1) * TileSpacing) / grid.columns, LargestTileWidth);
    grid.tileHeight = std::min({(height - (rows - 1) * TileSpacing) / rows, static_cast<int>(grid.tileWidth / TileAspect),
                                LargestTileHeight});
    return grid;
}
