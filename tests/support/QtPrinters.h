// Readable test messages for the Qt values the tests compare: GoogleTest finds
// these through argument-dependent lookup in the global namespace, where Qt's
// classes live.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << '(' << colour.red() << ", " << colour.green() << ", " << colour.blue() << ')';
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "left " << rect.left() << ", top " << rect.top() << ", width " << rect.width() << ", height " << rect.height();
}
