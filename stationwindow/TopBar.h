// The station's top bar: the image the runs send (name, size, SHA-256; on a production
// line also the line and who released it, and when), the USB ports the station owns
// where it does not own every one, the shift's totals, Start all and auto start, and
// under them a band across the bar while the database does not take the runs. Only a
// new release changes the image during a shift.
#pragma once

#include "runs/RunImage.h"
#include "runs/PortPatterns.h"
#include "station/Station.h"

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// "database away since 14:02:11 — 37 runs wait to be sent": the time of day in local time,
// with the date where it is not `now`'s.
QString databaseAwayText(const DatabaseReach& reach, const QDateTime& now);

class TopBar : public QWidget {
    Q_OBJECT

public:
    TopBar(const PortPatterns& ports, QWidget* parent = nullptr);

    // The image the next runs send; null where the station's `line` has no release in force.
    // `standing`: why there is none, or that the station's copy serves while the database cannot be reached.
    void showImage(const RunImage* image, const std::optional<std::string>& line, const LineStanding& standing);
    void showStation(const StationView& view);

    QLabel* lineLabel;   // "line 3", hidden where the station has no line
    QLabel* imageLabel;
    QLineEdit* sha256Field;  // the whole digest, its start in view: selectable, the whole on hover
    QLabel* releasedLabel;   // "released by anna at …", or "unreleased" on a line's engineering bench
    QLabel* portsLabel;  // "ports 1-2.*", hidden where the station owns every port
    QLabel* totalsLabel;
    QPushButton* startAllButton;
    QCheckBox* autoStartBox;
    QLabel* databaseLabel;  // databaseAwayText(), shown only while the database does not take the runs
    QLabel* scanModeLabel;  // "scans required, next module: M-0001"; hidden where the station takes none
    QLineEdit* scanField;   // every key typed into the window, a scan each Enter or Tab; hidden likewise
    QLabel* scanNoteLabel;  // why the last scan was not taken, until one is

    // Every key typed into the window comes here first: true where the scan field took it.
    // A tile's own key (Space, Enter) goes to the tile only while the field is empty.
    bool takeKey(QKeyEvent* event);

signals:
    void startAllClicked();
    void autoStartToggled(bool on);
    // The scan field's text, ended by Enter or Tab.
    void scanned(const QString& text);
};
