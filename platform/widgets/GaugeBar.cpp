#include "platform/widgets/GaugeBar.h"

#include <QPainter>

namespace {
const QColor BarColour{0, 255, 255};
const QColor BackgroundColour{0, 128, 128};
constexpr int BorderWidth = 1;
}  // namespace

GaugeBar::GaugeBar(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers every pixel: nothing beneath needs drawing when only the gauge changed.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A new width repaints the bar anyway.
void GaugeBar::SetPercent(int shown)
{
    if (shown == percent)
        return;
    percent = shown;
    update();
}

int GaugeBar::barWidth() const
{
    const int inner = width() - 2 * BorderWidth;
    return inner > 0 ? inner * percent / 100 : 0;
}

void GaugeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inner, BackgroundColour);
    painter.fillRect(QRect(inner.left(), inner.top(), barWidth(), inner.height()), BarColour);
    // The percentage in the window's font and its text colour, over bar and background alike.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
}
