// What the station window and its tiles share in Win32: the station's colours as
// Windows takes them, the window's grey, and a failed call thrown (Windows only).
#pragma once

#include "form/FrameworkError.h"
#include "platform/win32/Window.h"
#include "station/TileLook.h"

#include <windows.h>

inline constexpr COLORREF WindowBackground = RGB(0xef, 0xef, 0xef);  // also between the tiles

inline COLORREF colourRef(Rgb rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

[[noreturn]] inline void failed(const char* call)
{
    throw FrameworkError(failureText(call));
}

// A child control of `parent` with the id `id`; throws FrameworkError when Windows cannot make it.
inline HWND makeControl(HWND parent, const wchar_t* windowClass, int id, DWORD style)
{
    HWND made = ::CreateWindowExW(0, windowClass, L"", WS_CHILD | style, 0, 0, 0, 0, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!made)
        failed("CreateWindowEx");
    return made;
}
