#include "platform/win32/Drawing.h"

void fillArea(HDC target, const RECT& area, COLORREF colour)
{
    ::SetBkColor(target, colour);
    ::ExtTextOutW(target, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

void drawText(HDC target, std::wstring_view text, const RECT& area, HFONT font, COLORREF colour, UINT format)
{
    RECT place = area;
    HGDIOBJ formerFont = ::SelectObject(target, font);
    ::SetBkMode(target, TRANSPARENT);
    ::SetTextColor(target, colour);
    ::DrawTextW(target, text.data(), static_cast<int>(text.size()), &place, format | DT_NOPREFIX);
    ::SelectObject(target, formerFont);
}

void drawLoweredBevel(HDC target, const RECT& area)
{
    RECT frame = area;
    ::DrawEdge(target, &frame, BDR_SUNKENOUTER, BF_RECT);
}

int textWidth(HDC target, HFONT font, std::wstring_view text)
{
    HGDIOBJ former = ::SelectObject(target, font);
    SIZE size{};
    ::GetTextExtentPoint32W(target, text.data(), static_cast<int>(text.size()), &size);
    ::SelectObject(target, former);
    return size.cx;
}

int textWidth(HWND control, std::wstring_view text)
{
    HDC target = ::GetDC(control);
    const int width =
        textWidth(target, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), text);
    ::ReleaseDC(control, target);
    return width;
}
