/*
 * Creates an owner-drawn STATIC control that reports clicks, and paints it when its parent is
 * asked to. The control itself holds the caption and font, which are read back at each drawing.
 */
#include "platform/win32/StaticButton.h"

#include "platform/win32/Drawing.h"

#include <string>

HWND createStaticButton(HWND parent, int id, std::wstring_view caption, const RECT& area)
{
    // A view need not end in a null character, which CreateWindowExW needs.
    const std::wstring text(caption);
    return ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY,
                             area.left, area.top, area.right - area.left, area.bottom - area.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

void drawStaticButton(const DRAWITEMSTRUCT& item, const StaticButtonColours& colours)
{
    HDC target = item.hDC;
    // A copy, because BF_ADJUST shrinks it to the inside of the edge, where the caption then goes.
    RECT area = item.rcItem;
    fillArea(target, area, colours.background);
    ::DrawEdge(target, &area, EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);

    std::wstring caption(static_cast<size_t>(::GetWindowTextLengthW(item.hwndItem)) + 1, L'\0');
    caption.resize(static_cast<size_t>(::GetWindowTextW(item.hwndItem, caption.data(), static_cast<int>(caption.size()))));
    auto* font = reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    drawText(target, caption, area, font, colours.text, DT_LEFT | DT_TOP | DT_SINGLELINE);
}
