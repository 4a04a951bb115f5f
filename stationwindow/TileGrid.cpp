/*
 * Keeps a tile for each port path and lays the tiles out in a grid. showPorts() walks the ports in
 * order, creates tiles for new paths and hands each tile its current look; a tile's start request
 * is passed on as the grid's own signal. Only a new tile or a resize leads to placeTiles(), which
 * takes its column count from gridColumns().
 */
#include "stationwindow/TileGrid.h"

#include "stationwindow/PortTile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TileAspect = 1.9;  // wide enough for a port path, a serial number and a Start button
constexpr int Spacing = 8;          // px between tiles
constexpr QSize LargestTile{720, 380};

}  // namespace

int gridColumns(int tiles, QSize area)
{
    // The column count whose tiles, kept to the aspect, come out largest.
    int best = 1;
    double bestHeight = 0;
    for (int columns = 1; columns <= std::max(tiles, 1); ++columns) {
        const int rows = (tiles + columns - 1) / columns;
        const double width = static_cast<double>(area.width() - (columns - 1) * Spacing) / columns;
        const double height = static_cast<double>(area.height() - (std::max(rows, 1) - 1) * Spacing) / std::max(rows, 1);
        const double usable = std::min(height, width / TileAspect);
        // Four tiles in 1000 x 600: one column gives a height of 144, two give 261, three about
        // 173, so two win. The half pixel keeps the smaller count on a near tie.
        if (usable > bestHeight + 0.5) {
            bestHeight = usable;
            best = columns;
        }
    }
    return best;
}

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {}

void TileGrid::showPorts(const std::vector<PortView>& ports)
{
    // Ports are never dropped from the view, so a new one is inserted at its place.
    bool added = false;
    for (std::size_t at = 0; at < ports.size(); ++at) {
        const QString path = QString::fromStdString(ports[at].path);
        // This comparison by index holds only while known ports keep their relative order: a path
        // that differs here is taken for a new port.
        if (at >= portTiles.size() || portTiles[at]->look().path != path) {
            auto* tile = new PortTile(this);
            connect(tile, &PortTile::startRequested, this, &TileGrid::startRequested);
            portTiles.insert(portTiles.begin() + static_cast<std::ptrdiff_t>(at), tile);
            // A child added to a parent already on screen stays hidden until shown.
            tile->show();
            added = true;
        }
        portTiles[at]->setLook(tileLook(ports[at]));
    }
    if (added) {
        for (std::size_t at = 1; at < portTiles.size(); ++at)
            setTabOrder(portTiles[at - 1], portTiles[at]);
        placeTiles();
    }
}

void TileGrid::resizeEvent(QResizeEvent*)
{
    placeTiles();
}

void TileGrid::placeTiles()
{
    const int count = static_cast<int>(portTiles.size());
    // With no tiles, rows would be 0 and the height below would divide by it.
    if (count == 0)
        return;
    const int columns = gridColumns(count, size());
    const int rows = (count + columns - 1) / columns;
    const int width = std::min((this->width() - (columns - 1) * Spacing) / columns, LargestTile.width());
    const int height = std::min({(this->height() - (rows - 1) * Spacing) / rows,
                                 static_cast<int>(width / TileAspect), LargestTile.height()});
    for (int at = 0; at < count; ++at)
        portTiles[static_cast<std::size_t>(at)]->setGeometry((at % columns) * (width + Spacing),
                                                             (at / columns) * (height + Spacing), width, height);
}
