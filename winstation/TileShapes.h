// The shapes a station tile draws with GDI: its state's icon and its rounded boxes
// (Windows only).
#pragma once

#include "station/TileLook.h"

#include <windows.h>

// A track colour half way to black, as the Qt tile's translucent dark track looks.
COLORREF darkened(Rgb rgb);

// Simple shapes in `colour` filling `box`: a tick, a cross, a triangle, two bars, a ring, a square.
void drawIcon(HDC target, TileIcon icon, const RECT& box, COLORREF colour);

void roundedBox(HDC target, const RECT& area, int radius, COLORREF colour);
