#include "platform/widgets/TCGauge.h"

#include "platform/widgets/FrameworkError.h"

#include <QPainter>
#include <climits>
#include <cstdio>

namespace {
const QColor BarColour{0, 255, 255};
const QColor BackgroundColour{0, 128, 128};
constexpr int BorderWidth = 1;
}  // namespace

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {}

void TCGauge::SetMaxValue(int value)
{
    if (value == 0 || value == maxValue)
        return;
    if (value < minValue) {
        char message[64];
        std::snprintf(message, sizeof message, "Value must be between %d and %d", minValue + 1, INT_MAX);
        throw RangeError(message);
    }
    const int oldPercent = PercentDone();
    const int oldWidth = barWidth();
    maxValue = value;
    if (progress > maxValue)
        progress = maxValue;
    changed(oldPercent, oldWidth);
}

void TCGauge::SetProgress(int value)
{
    const int clamped = value < minValue ? minValue : value > maxValue ? maxValue : value;
    if (clamped == progress)
        return;
    const int oldPercent = PercentDone();
    const int oldWidth = barWidth();
    progress = clamped;
    changed(oldPercent, oldWidth);
}

int TCGauge::PercentDone() const
{
    if (maxValue == minValue)
        return 0;
    return static_cast<int>(100LL * (static_cast<long long>(progress) - minValue) /
                            (static_cast<long long>(maxValue) - minValue));
}

int TCGauge::barWidth() const
{
    const int inner = width() - 2 * BorderWidth;
    return inner > 0 ? inner * PercentDone() / 100 : 0;
}

// Repaint only when what is shown moved: the gauge is advanced once per byte.
void TCGauge::changed(int oldPercent, int oldBarWidth)
{
    if (PercentDone() != oldPercent || barWidth() != oldBarWidth)
        update();
}

void TCGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inner, BackgroundColour);
    painter.fillRect(QRect(inner.left(), inner.top(), barWidth(), inner.height()), BarColour);
    // The percentage in the window's font and its text colour, over bar and background alike.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, QString::number(PercentDone()) + QLatin1Char('%'));
}
