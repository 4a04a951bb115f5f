// A colour of the station's shared looks (station/TileLook.h, station/BarLook.h) as Qt takes it.
#pragma once

#include "station/TileLook.h"

#include <QColor>

inline QColor qColour(Rgb rgb)
{
    return {rgb.red, rgb.green, rgb.blue};
}
