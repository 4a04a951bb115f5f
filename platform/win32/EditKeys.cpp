/*
 * Lets a single-line edit select all of its text on Ctrl+A by a window subclass that handles that
 * one character and passes every other message down the chain.
 */
#include "platform/win32/EditKeys.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR SubclassId = 1;
constexpr WPARAM CtrlA = 0x01;  // the character Ctrl+A types

LRESULT CALLBACK editWithSelectAll(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_CHAR && wParam == CtrlA) {
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
    }
    // The subclass takes itself off with the window's last message, which still goes on below.
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(edit, &editWithSelectAll, SubclassId);
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void selectAllOnCtrlA(HWND edit)
{
    ::SetWindowSubclass(edit, &editWithSelectAll, SubclassId, 0);
}
