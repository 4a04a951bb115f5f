/*
 * Paints a bordered percentage bar into an off-screen bitmap, layer by layer from the border
 * inwards, then copies it to the window in one step.
 */
#include "platform/win32/Gauge.h"

#include "platform/win32/Drawing.h"

#include <string>

namespace {
constexpr int BorderWidth = 1;
}  // namespace

int gaugeBarWidth(int innerWidth, int percent)
{
    // Multiplied before dividing, since percent / 100 alone would be 0 below 100: 198 pixels at 37
    // percent give 7326 / 100 = 73.
    return innerWidth > 0 ? innerWidth * percent / 100 : 0;
}

void drawGauge(HDC target, const RECT& area, int percent, HFONT font, const GaugeColours& colours)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    HDC canvas = ::CreateCompatibleDC(target);
    // Made from the target, not from the new memory DC, whose initial bitmap is monochrome and
    // would make this one so too.
    HBITMAP pixels = ::CreateCompatibleBitmap(target, width, height);
    HGDIOBJ formerPixels = ::SelectObject(canvas, pixels);

    const RECT whole{0, 0, width, height};
    const RECT inner{BorderWidth, BorderWidth, width - BorderWidth, height - BorderWidth};
    fillArea(canvas, whole, colours.border);
    fillArea(canvas, inner, colours.background);
    RECT bar = inner;
    bar.right = inner.left + gaugeBarWidth(inner.right - inner.left, percent);
    fillArea(canvas, bar, colours.bar);
    // The percentage over bar and background alike.
    drawText(canvas, std::to_wstring(percent) + L"%", inner, font, colours.text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    ::BitBlt(target, area.left, area.top, width, height, canvas, 0, 0, SRCCOPY);
    ::SelectObject(canvas, formerPixels);
    ::DeleteObject(pixels);
    ::DeleteDC(canvas);
}
