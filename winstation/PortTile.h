// One port on the station's screen, in plain Win32: a child window of its own class
// that paints its look (station/TileLook.h) off screen and then in one piece, only
// when the look changes, and a system Start button on it. Its window text is the
// port and what the tile says ("1-2 failed: Error No Header"), for accessibility
// tools and the tests alike. Space or Return on the tile with the focus starts it,
// as Start does; Tab moves the focus to the next tile. A tile that waits for a scan
// among others says "Take next scan" on its button, and a click anywhere on it makes
// the next scan its module's (Windows only).
#pragma once

#include "platform/win32/Dpi.h"
#include "station/TileLook.h"

#include <windows.h>

#include <string>

// What a tile asks of its parent when it is to start: WM_COMMAND with this id and
// BN_CLICKED, and the tile's window as lParam.
inline constexpr int TileStartCommand = 200;

class PortTile {
public:
    // Hidden until placed; throws FrameworkError when Windows cannot make it.
    explicit PortTile(HWND parent);
    ~PortTile();
    PortTile(const PortTile&) = delete;
    PortTile& operator=(const PortTile&) = delete;

    void setLook(const TileLook& look);
    const TileLook& look() const { return shown; }
    // Its place in the parent's client area, in device pixels; shown from then on.
    void place(const RECT& area);
    HWND handle() const { return window; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT answer(UINT message, WPARAM wParam, LPARAM lParam);

    void onPaint();
    void onKey(WPARAM key);
    void onClick();
    void onCommand(int notification);
    void paintTile(HDC target, const RECT& area) const;
    void makeFonts();
    // The button at the top right, as wide as its word needs.
    void placeButton();
    void requestStart();

    HWND window = nullptr;
    HWND startButton = nullptr;
    TileLook shown;
    bool focused = false;
    int unit = 0;  // the inner layout's unit at the tile's size, device pixels
    OwnedFont portFont, serialFont, headlineFont, smallFont, buttonFont;
};
