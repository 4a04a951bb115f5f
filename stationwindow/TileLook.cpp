#include "stationwindow/TileLook.h"

#include "stationwindow/ShownText.h"

namespace {

constexpr int PermilleWhole = 1000;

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
void addReason(QString& reason, const QString& more)
{
    if (!more.isEmpty())
        reason = (reason.isEmpty() ? QString() : reason + QStringLiteral(" \u00b7 ")) + more;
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
    look.path = QString::fromStdString(port.path);
    look.colour = colourOf(port);
    // An empty port holds no module: the last one's serial number would read as there.
    if (port.state != PortState::Empty)
        look.serial = shownText(port.adapter.serial);
    // "failed: Error No Header": the word in large letters, the reason below it.
    const QString state = shownText(portStateText(port));
    const qsizetype colon = state.indexOf(QStringLiteral(": "));
    look.headline = colon < 0 ? state : state.left(colon);
    if (colon >= 0)
        look.reason = state.mid(colon + 2);
    // Some boxes say only a blank: nothing to add to the reason then.
    const QString message = port.message ? shownText(*port.message).trimmed() : QString();
    addReason(look.reason, message);
    if (port.unreleased)
        addReason(look.reason, QStringLiteral("unreleased image"));
    if (port.withdrawn)
        addReason(look.reason, QStringLiteral("withdrawn release"));
    look.icon = port.state == PortState::Ended && port.progress.phase == Phase::Cancelled ? TileIcon::Cancelled
                                                                                          : iconOf(look.colour);
    const bool hadRun = port.state == PortState::Running || port.state == PortState::Ended;
    if (hadRun) {
        look.permille = permilleOf(port.progress);
        look.elapsed = QString::fromStdString(clockText(port.progress.elapsed));
    }
    look.counts = QStringLiteral("%1 flashed, %2 failed").arg(port.counts.flashed).arg(port.counts.failed);
    // A held port starts once its line has a release again.
    look.startable = !port.held && (port.state == PortState::Waiting || (port.state == PortState::Ended && !port.unplugged));
    return look;
}
