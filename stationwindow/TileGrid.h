// The ports' tiles in port order, in as many columns as make the tiles largest for the
// width and height at hand: recomputed as tiles come and as the window is resized. A
// port keeps its tile for the whole shift, so a socket keeps its place on the screen.
#pragma once

#include "station/Station.h"

#include <QWidget>
#include <vector>

class PortTile;

class TileGrid : public QWidget {
    Q_OBJECT

public:
    explicit TileGrid(QWidget* parent = nullptr);

    // The ports in port order, as the station's view lists them: a tile for each port
    // new to the shift, every tile's look brought up to date.
    void showPorts(const std::vector<PortView>& ports);
    const std::vector<PortTile*>& tiles() const { return portTiles; }

signals:
    void startRequested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();

    std::vector<PortTile*> portTiles;  // in port order
};
