// Layout in 96-DPI units on screens of any density: the window's DPI, lengths
// scaled to it, and fonts made for it rather than stretched (Windows only).
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

inline constexpr UINT LayoutDpi = 96;

// The DPI of the monitor the window is on, or the system's where Windows cannot
// tell one monitor's (before Windows 10 1607).
UINT windowDpi(HWND window);

// A length of the 96-DPI layout at `dpi`.
int scaled(int layoutPixels, UINT dpi);
RECT scaled(const RECT& layout, UINT dpi);

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The classic dialog font with a character height of `layoutPixels` at 96 DPI:
// MS Sans Serif, whose bitmaps are drawn for 96 DPI, and above it Microsoft Sans
// Serif, its outline twin, at the scaled height.
OwnedFont layoutFont(int layoutPixels, UINT dpi);

// A sans-serif outline font with a character height of `pixels` device pixels, for texts
// that scale with what they label (a tile's): Tahoma, on every Windows and under wine.
OwnedFont pixelFont(int pixels, bool bold);
