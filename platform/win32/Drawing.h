// What the Win32 windows draw on their own surfaces (Windows only).
#pragma once

#include <windows.h>

#include <string_view>

void fillArea(HDC target, const RECT& area, COLORREF colour);

// `text` in `font` and `colour` over what is there, placed in `area` by the DrawText `format`.
void drawText(HDC target, std::wstring_view text, const RECT& area, HFONT font, COLORREF colour, UINT format);

// How wide `text` is in `font`, in `target`'s pixels.
int textWidth(HDC target, HFONT font, std::wstring_view text);
// The same for a window's text as it shows it: its own font, on its own surface.
int textWidth(HWND control, std::wstring_view text);

// A lowered rectangular frame, one pixel wide: shadow at the top and left, light
// at the bottom and right, in the system's 3D colours (a bevel).
void drawLoweredBevel(HDC target, const RECT& area);
