// The station's window: polls the station a few times a second and draws its view, the
// top bar over the grid of tiles and the station's notices below. It never waits on a
// run: every run has its own thread in the station.
#pragma once

#include "station/Station.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class TileGrid;
class TopBar;

// Asks the operator a yes-or-no question over the window; true for yes.
using Question = std::function<bool(QWidget* owner, const QString& text)>;

// The modal question box.
bool askWithBox(QWidget* owner, const QString& text);

class StationWindow : public QWidget {
    Q_OBJECT

public:
    explicit StationWindow(Station& station, Question ask = askWithBox, QWidget* parent = nullptr);

    // One poll of the station, and the window brought up to date; the timer calls it.
    void refresh();

    TopBar* topBar;
    TileGrid* grid;
    QLabel* noticesLabel;

protected:
    // During runs, asks once; then stops every run and closes once each adapter is released.
    void closeEvent(QCloseEvent* event) override;
    // Every key typed into the window goes to the top bar's scan field first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A new release, or none in force: the top bar and the title follow.
    void showImage(std::shared_ptr<const RunImage> image);

    Station& station;
    Question ask;
    QTimer pollTimer;
    bool closing = false;  // the operator chose to stop the runs and close
    std::shared_ptr<const RunImage> shownImage;
    LineStanding shownStanding;
};
