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

TCGauge::TCGauge(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers every pixel: nothing beneath needs drawing when only the gauge changed.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCGauge::SetMaxValue(int value)
{
    if (value == 0 || value == maxValue)
        return;
    if (value < minValue) {
        char message[64];
        std::snprintf(message, sizeof message, "Value must be between %d and %d", minValue + 1, INT_MAX);
        throw RangeError(message);
    }
    maxValue = value;
    if (progress > maxValue)
        progress = maxValue;
    changed();
}

void TCGauge::SetProgress(int value)
{
    const int clamped = value < minValue ? minValue : value > maxValue ? maxValue : value;
    if (clamped == progress)
        return;
    progress = clamped;
    changed();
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
    return inner > 0 ? inner * shownPercent / 100 : 0;
}

// Repaint only when what is shown moved; a new width repaints the gauge anyway.
void TCGauge::changed()
{
    const int percent = PercentDone();
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    update();
}

void TCGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inner, BackgroundColour);
    shownPercent = PercentDone();
    painter.fillRect(QRect(inner.left(), inner.top(), barWidth(), inner.height()), BarColour);
    // The percentage in the window's font and its text colour, over bar and background alike.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, QString::number(shownPercent) + QLatin1Char('%'));
}
