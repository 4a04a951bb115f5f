// A horizontal progress gauge that shows its percentage as text.
#pragma once

#include <QWidget>

class TCGauge : public QWidget {
    Q_OBJECT

public:
    explicit TCGauge(QWidget* parent = nullptr);

    int MinValue() const { return minValue; }
    int MaxValue() const { return maxValue; }
    int Progress() const { return progress; }

    // 0 is ignored; a value below MinValue throws RangeError.
    void SetMaxValue(int value);
    // Clamped into [MinValue, MaxValue].
    void SetProgress(int value);

    // 100 * (Progress - MinValue) / (MaxValue - MinValue), rounded down; 0 for equal bounds.
    int PercentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barWidth() const;  // of the shown percentage
    void changed();

    int minValue = 0;
    int maxValue = 100;
    int progress = 0;
    // The percentage drawn last, or asked to be; at a given width it decides the whole picture.
    // The gauge moves once per byte, its picture far less often.
    int shownPercent = 0;
};
