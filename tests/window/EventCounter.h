// Counts the events of one type a widget receives from its creation on.
#pragma once

#include <QEvent>
#include <QWidget>

class EventCounter : public QObject {
public:
    EventCounter(QWidget& widget, QEvent::Type type) : type(type) { widget.installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }

private:
    QEvent::Type type;
};
