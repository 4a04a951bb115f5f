#include "form/TCGauge.h"

#include "form/FrameworkError.h"

#include <climits>
#include <cstdio>

void TCGauge::SetMaxValue(int value)
{
    if (value == 0)
        return;
    if (value < minValue) {
        char message[64];
        std::snprintf(message, sizeof message, "Value must be between %d and %d", minValue + 1, INT_MAX);
        throw RangeError(message);
    }
    maxValue = value;
    if (progress > maxValue)
        progress = maxValue;
}

void TCGauge::SetProgress(int value)
{
    progress = value < minValue ? minValue : value > maxValue ? maxValue : value;
}

int TCGauge::PercentDone() const
{
    if (maxValue == minValue)
        return 0;
    return static_cast<int>(100LL * (static_cast<long long>(progress) - minValue) /
                            (static_cast<long long>(maxValue) - minValue));
}
