/*
 * Paints a tile's icon and rounded boxes with GDI, and works out a darker shade of a colour.
 * Nothing is kept between calls. Both drawing functions create their own pen and brush, put the
 * caller's objects back into the device context, and only then delete their own.
 */
#include "winstation/TileShapes.h"

#include <algorithm>

COLORREF darkened(Rgb rgb)
{
    // Multiplied before dividing, as 11 / 16 alone is 0 in integers: 255 becomes 2805 / 16 = 175.
    return RGB(rgb.red * 11 / 16, rgb.green * 11 / 16, rgb.blue * 11 / 16);
}

void drawIcon(HDC target, TileIcon icon, const RECT& box, COLORREF colour)
{
    // At least 1, as a box 5 wide would otherwise get 0.
    const int stroke = std::max<int>((box.right - box.left) / 6, 1);
    LOGBRUSH brush{BS_SOLID, colour, 0};
    HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, static_cast<DWORD>(stroke),
                              &brush, 0, nullptr);
    HBRUSH fill = ::CreateSolidBrush(colour);
    HGDIOBJ formerPen = ::SelectObject(target, pen);
    // Without a brush the ring stays hollow; the triangle and the square select the fill
    // themselves.
    HGDIOBJ formerBrush = ::SelectObject(target, ::GetStockObject(NULL_BRUSH));
    // Inset by a stroke, as half the thick line falls outside its path. A box from 0 to 24 gives
    // stroke 4 and an inner square from 4 to 20.
    const RECT inner{box.left + stroke, box.top + stroke, box.right - stroke, box.bottom - stroke};
    const int width = inner.right - inner.left;
    const int middle = (inner.top + inner.bottom) / 2;
    switch (icon) {
    case TileIcon::Flashed: {
        const POINT tick[] = {{inner.left, middle}, {inner.left + width * 38 / 100, inner.bottom}, {inner.right, inner.top}};
        ::Polyline(target, tick, 3);
        break;
    }
    case TileIcon::Failed: {
        const POINT one[] = {{inner.left, inner.top}, {inner.right, inner.bottom}};
        const POINT other[] = {{inner.right, inner.top}, {inner.left, inner.bottom}};
        ::Polyline(target, one, 2);
        ::Polyline(target, other, 2);
        break;
    }
    case TileIcon::Running: {
        const POINT triangle[] = {{inner.left, inner.top}, {inner.right, middle}, {inner.left, inner.bottom}};
        ::SelectObject(target, fill);
        ::Polygon(target, triangle, 3);
        break;
    }
    case TileIcon::Waiting: {
        const POINT left[] = {{inner.left + width / 4, inner.top}, {inner.left + width / 4, inner.bottom}};
        const POINT right[] = {{inner.right - width / 4, inner.top}, {inner.right - width / 4, inner.bottom}};
        ::Polyline(target, left, 2);
        ::Polyline(target, right, 2);
        break;
    }
    case TileIcon::Empty:
        ::Ellipse(target, inner.left, inner.top, inner.right, inner.bottom);
        break;
    case TileIcon::Cancelled:
        ::SelectObject(target, fill);
        ::Rectangle(target, inner.left, inner.top, inner.right, inner.bottom);
        break;
    }
    ::SelectObject(target, formerPen);
    ::SelectObject(target, formerBrush);
    ::DeleteObject(pen);
    ::DeleteObject(fill);
}

// RoundRect takes the corner ellipse's full width and height, hence twice the radius. The pen has
// the fill's colour, so no outline shows.
void roundedBox(HDC target, const RECT& area, int radius, COLORREF colour)
{
    HBRUSH brush = ::CreateSolidBrush(colour);
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ formerBrush = ::SelectObject(target, brush);
    HGDIOBJ formerPen = ::SelectObject(target, pen);
    ::RoundRect(target, area.left, area.top, area.right, area.bottom, 2 * radius, 2 * radius);
    ::SelectObject(target, formerBrush);
    ::SelectObject(target, formerPen);
    ::DeleteObject(brush);
    ::DeleteObject(pen);
}
