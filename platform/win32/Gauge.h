// A progress gauge drawn on its window's surface: a horizontal bar in proportion
// to a percentage, with the percentage as text in its centre (Windows only).
#pragma once

#include <windows.h>

struct GaugeColours {
    COLORREF bar;
    COLORREF background;
    COLORREF border;
    COLORREF text;
};

// The gauge at `area` of `target`, in one piece: drawn off screen first, so it never flickers.
void drawGauge(HDC target, const RECT& area, int percent, HFONT font, const GaugeColours& colours);

// The bar's width in an inner area (the border's excluded) of `innerWidth` pixels.
int gaugeBarWidth(int innerWidth, int percent);
