// One port on the station's screen: its path and adapter, a word, an icon and a colour
// for its state, a bar, the time of its run and its counts, and a Start button. Painted
// from its look alone, and only when the look changes.
#pragma once

#include "station/TileLook.h"

#include <QWidget>

class QPushButton;

class PortTile : public QWidget {
    Q_OBJECT

public:
    explicit PortTile(QWidget* parent = nullptr);

    void setLook(const TileLook& look);
    const TileLook& look() const { return shown; }

    // The tile's fill for a colour; the text on it is white, or black on Neutral.
    static QColor fillOf(TileColour colour);

signals:
    // Start pressed, or Space or Return on the tile with the focus; on a tile waiting for a
    // scan among others, a click anywhere on it or its Take next scan.
    void startRequested(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The button at the top right, as wide as its word needs.
    void placeButton();
    // The unit of the tile's inner layout: an eighth of its height, within legible bounds.
    int unit() const;

    TileLook shown;
    QPushButton* startButton;
};
