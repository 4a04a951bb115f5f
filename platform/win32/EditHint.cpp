#include "platform/win32/EditHint.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR SubclassId = 2;  // beside EditKeys' own

// What may fill or empty the field; not WM_GETTEXTLENGTH, which asking for the length sends.
bool changesText(UINT message)
{
    switch (message) {
    case WM_CHAR: case WM_KEYDOWN: case WM_SETTEXT: case WM_CUT: case WM_PASTE: case WM_CLEAR: case WM_UNDO:
    case EM_REPLACESEL: case EM_UNDO: return true;
    default: return false;
    }
}

// The hint over what the control painted, where its first character would stand.
void drawHint(HWND edit, const std::wstring& hint)
{
    RECT area;
    ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    ::HideCaret(edit);
    HDC target = ::GetDC(edit);
    HGDIOBJ former = ::SelectObject(target, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
    ::SetTextColor(target, ::GetSysColor(COLOR_GRAYTEXT));
    ::SetBkMode(target, TRANSPARENT);
    ::DrawTextW(target, hint.c_str(), static_cast<int>(hint.size()), &area,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(target, former);
    ::ReleaseDC(edit, target);
    ::ShowCaret(edit);
}

LRESULT CALLBACK editWithHint(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* hint = reinterpret_cast<std::wstring*>(data);
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(edit, &editWithHint, SubclassId);
        delete hint;
        return ::DefSubclassProc(edit, message, wParam, lParam);
    }
    if (message == WM_PAINT) {
        const LRESULT answer = ::DefSubclassProc(edit, message, wParam, lParam);
        if (::GetWindowTextLengthW(edit) == 0)
            drawHint(edit, *hint);
        return answer;
    }
    if (!changesText(message))
        return ::DefSubclassProc(edit, message, wParam, lParam);
    // The first character typed takes the hint away, the last one deleted brings it back.
    const bool wasEmpty = ::GetWindowTextLengthW(edit) == 0;
    const LRESULT answer = ::DefSubclassProc(edit, message, wParam, lParam);
    if ((::GetWindowTextLengthW(edit) == 0) != wasEmpty)
        ::InvalidateRect(edit, nullptr, TRUE);
    return answer;
}

}  // namespace

void showHintWhileEmpty(HWND edit, std::wstring hint)
{
    ::SetWindowSubclass(edit, &editWithHint, SubclassId, reinterpret_cast<DWORD_PTR>(new std::wstring(std::move(hint))));
}
