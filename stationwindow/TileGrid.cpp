/*
 * Keeps one PortTile per port, at the port's own index in the list. showPorts inserts missing
 * tiles and passes each its look; placeTiles then lays them out, after an insertion or a resize.
 */
#include "stationwindow/TileGrid.h"

#include "stationwindow/PortTile.h"


TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {}

void TileGrid::showPorts(const std::vector<PortView>& ports)
{
    // Ports are never dropped from the view, so a new one is inserted at its place.
    bool added = false;
    for (std::size_t at = 0; at < ports.size(); ++at) {
        // With tiles 1-1 and 1-3 and ports 1-1, 1-2, 1-3, index 1 differs: a tile goes in there
        // and 1-3 moves to index 2, where it matches again.
        if (at >= portTiles.size() || portTiles[at]->look().path != ports[at].path) {
            auto* tile = new PortTile(this);
            connect(tile, &PortTile::startRequested, this, &TileGrid::startRequested);
            portTiles.insert(portTiles.begin() + static_cast<std::ptrdiff_t>(at), tile);
            // A child added to a visible parent stays hidden until shown.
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
    if (count == 0)
        return;
    const TileGridShape shape = tileGrid(count, width(), height());
    // In 3 columns, tile 5 lands in column 2 of row 1.
    for (int at = 0; at < count; ++at)
        portTiles[static_cast<std::size_t>(at)]->setGeometry((at % shape.columns) * (shape.tileWidth + TileSpacing),
                                                             (at / shape.columns) * (shape.tileHeight + TileSpacing),
                                                             shape.tileWidth, shape.tileHeight);
}
