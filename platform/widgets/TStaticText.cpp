#include "platform/widgets/TStaticText.h"

#include <QMouseEvent>

// Mouse only: no focus, and a plain-text caption has no access key. The caption
// sits at the top left inside the edge, with no indent: leading blanks place it.
TStaticText::TStaticText(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setIndent(0);
    setAutoFillBackground(true);
}

void TStaticText::mousePressEvent(QMouseEvent* event)
{
    pressed = event->button() == Qt::LeftButton;
}

// A click is a left press and release over the control, like a button's.
void TStaticText::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed = false;
    if (click)
        emit Click();
}

// The second press of a double click is no click of its own: a double click on
// Connect connects once rather than connecting and disconnecting again.
void TStaticText::mouseDoubleClickEvent(QMouseEvent*)
{
    pressed = false;
}
