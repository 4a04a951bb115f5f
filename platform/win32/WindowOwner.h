// The object behind a window of a class of its own, for its window procedure: the one
// passed as CreateWindowEx's last argument, kept in the window's user data from
// WM_NCCREATE on, with its handle member set, and let go at WM_NCDESTROY; and its
// answers kept from letting an exception through (Windows only).
#pragma once

#include <windows.h>

#include <exception>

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

// Answers a message with `answer`, so that no exception crosses the system's code: one
// that escapes WM_CREATE is kept in `creationError` and the window is not created (its
// constructor throws it on); any other goes to `show` once the handler is left, since a
// box runs a message loop of its own, and the message's handling is abandoned.
template <class Answer, class Show>
LRESULT answerCatching(UINT message, Answer answer, std::exception_ptr& creationError, Show show)
{
    std::exception_ptr escaped;
    try {
        return answer();
    } catch (...) {
        escaped = std::current_exception();
    }
    if (message == WM_CREATE) {
        creationError = escaped;
        return -1;
    }
    show(escaped);
    return 0;
}
