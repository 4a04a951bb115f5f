// The station's top bar: the image locked for the shift (name, size, SHA-256), the
// USB ports the station owns where it does not own every one, the shift's totals, Start all and auto start. Nothing else is set during a shift.
#pragma once

#include "runs/FlashImage.h"
#include "runs/PortPatterns.h"
#include "station/Station.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TopBar : public QWidget {
    Q_OBJECT

public:
    TopBar(const FlashImage& image, const PortPatterns& ports, QWidget* parent = nullptr);

    void showStation(const StationView& view);

    QLabel* imageLabel;
    QLineEdit* sha256Field;  // the whole digest, its start in view: selectable, the whole on hover
    QLabel* portsLabel;  // "ports 1-2.*", hidden where the station owns every port
    QLabel* totalsLabel;
    QPushButton* startAllButton;
    QCheckBox* autoStartBox;

signals:
    void startAllClicked();
    void autoStartToggled(bool on);
};
