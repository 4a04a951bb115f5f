// A text the station's window shows that came from outside it (an adapter, a boot
// loader, a file's or a line's name, the database), its control characters escaped.
#pragma once

#include "runs/ShownText.h"

#include <QString>
#include <string>

inline QString shownText(const std::string& text)
{
    return QString::fromStdString(printable(text));
}
