// A static text that serves as a push button: the system's STATIC control with
// SS_NOTIFY, so it reports a click to its parent as STN_CLICKED, and drawn by its
// parent with a soft raised edge (Windows only). It takes no focus and has no access key.
#pragma once

#include <windows.h>

#include <string_view>

struct StaticButtonColours {
    COLORREF text;
    COLORREF background;
};

// The button `id` in `parent` at `area`, with `caption`; hidden until its parent is shown.
HWND createStaticButton(HWND parent, int id, std::wstring_view caption, const RECT& area);

// Answers the parent's WM_DRAWITEM for the button: its background, the edge, and the
// caption at the top left inside the edge (leading blanks place it) in the button's font.
void drawStaticButton(const DRAWITEMSTRUCT& item, const StaticButtonColours& colours);
