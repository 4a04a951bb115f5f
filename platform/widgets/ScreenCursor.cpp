#include "platform/widgets/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

// Qt stacks overrides; the screen cursor is one setting, so keep at most one.
void SetScreenCursor(ScreenCursor cursor)
{
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    if (cursor == ScreenCursor::HourGlass) {
        if (overridden)
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (overridden) {
        QGuiApplication::restoreOverrideCursor();
    }
}

ScreenCursor CurrentScreenCursor()
{
    return QGuiApplication::overrideCursor() ? ScreenCursor::HourGlass : ScreenCursor::Default;
}
