// The progress gauge's values and their rules; a window draws its percentage.
#pragma once

class TCGauge {
public:
    int MinValue() const { return minValue; }
    int MaxValue() const { return maxValue; }
    int Progress() const { return progress; }

    // 0 is ignored; a value below MinValue throws RangeError.
    void SetMaxValue(int value);
    // Clamped into [MinValue, MaxValue].
    void SetProgress(int value);

    // 100 * (Progress - MinValue) / (MaxValue - MinValue), rounded down; 0 for equal bounds.
    int PercentDone() const;

private:
    int minValue = 0;
    int maxValue = 100;
    int progress = 0;
};
