// The object behind a window of a class of its own, for its window procedure: the one
// passed as CreateWindowEx's last argument, kept in the window's user data from
// WM_NCCREATE on, with its handle member set, and let go at WM_NCDESTROY (Windows only).
#pragma once

#include <windows.h>

// The owner of `window` for `message`; null before WM_NCCREATE and from WM_NCDESTROY on,
// when `handle` is null again and the message is the system's to answer.
template <class Owner>
Owner* windowOwner(HWND window, UINT message, LPARAM lParam, HWND Owner::*handle)
{
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        owner->*handle = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner && message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        owner->*handle = nullptr;
        return nullptr;
    }
    return owner;
}
