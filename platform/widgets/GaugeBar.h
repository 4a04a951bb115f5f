// A horizontal progress bar that shows its percentage as text.
#pragma once

#include <QWidget>

class GaugeBar : public QWidget {
    Q_OBJECT

public:
    explicit GaugeBar(QWidget* parent = nullptr);

    int Percent() const { return percent; }
    // Repaints only when the percentage moves: the gauge moves once per byte, its picture far less often.
    void SetPercent(int shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barWidth() const;

    int percent = 0;
};
