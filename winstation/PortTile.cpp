#include "winstation/PortTile.h"

#include "platform/widetext/WideText.h"
#include "platform/win32/Drawing.h"
#include "platform/win32/WindowOwner.h"
#include "station/BarLook.h"
#include "winstation/TileShapes.h"
#include "winstation/Win32Look.h"

#include <algorithm>
#include <string>

namespace {

constexpr wchar_t TileClass[] = L"T728KStationTile";
constexpr int StartButtonId = 1;
constexpr int PermilleWhole = 1000;
constexpr COLORREF FocusFrame = RGB(0x30, 0x8c, 0xc6);

// "1-2 failed: Error No Header", "1-2 M-0001 flashed" with the module's scanned serial.
std::wstring accessibleText(const TileLook& look)
{
    return widened(look.path + " " + (look.module.empty() ? "" : look.module + " ") + look.headline +
                   (look.reason.empty() ? "" : ": " + look.reason));
}

// The module's scanned serial first: it names what the operator holds.
std::wstring serialsText(const TileLook& look)
{
    return widened(look.module.empty() ? look.serial : look.module + "  " + look.serial);
}

}  // namespace

PortTile::PortTile(HWND parent)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!registerWindowClass(TileClass, &PortTile::procedure, nullptr, nullptr))
        failed("RegisterClassEx");
    if (!::CreateWindowExW(0, TileClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent, nullptr, instance, this))
        failed("CreateWindowEx");
    startButton = ::CreateWindowExW(0, L"BUTTON", widened(StartText).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                    0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(StartButtonId)),
                                    instance, nullptr);
    if (!startButton)
        failed("CreateWindowEx");
    ::EnableWindow(startButton, FALSE);
}

PortTile::~PortTile()
{
    if (window)
        ::DestroyWindow(window);
}

LRESULT CALLBACK PortTile::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = windowOwner(window, message, lParam, &PortTile::window);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->answer(message, wParam, lParam);
}

LRESULT PortTile::answer(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: onPaint(); return 0;
    case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
    case WM_LBUTTONDOWN: onClick(); return 0;
    case WM_SETFOCUS: focused = true; ::InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_KILLFOCUS: focused = false; ::InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: onKey(wParam); return 0;
    case WM_COMMAND: onCommand(HIWORD(wParam)); return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void PortTile::setLook(const TileLook& look)
{
    if (look == shown)
        return;
    const bool wordChanged = look.takesScan != shown.takesScan;
    shown = look;
    ::EnableWindow(startButton, shown.startable || shown.takesScan);
    if (wordChanged) {
        ::SetWindowTextW(startButton, widened(shown.takesScan ? TakeScanText : StartText).c_str());
        placeButton();
    }
    setWindowText(window, accessibleText(shown));
    ::InvalidateRect(window, nullptr, FALSE);
}

void PortTile::place(const RECT& area)
{
    const int height = area.bottom - area.top;
    const bool resized = tileUnit(height) != unit;
    unit = tileUnit(height);
    if (resized)
        makeFonts();
    ::MoveWindow(window, area.left, area.top, area.right - area.left, height, TRUE);
    placeButton();
    ::ShowWindow(window, SW_SHOWNA);
    ::InvalidateRect(window, nullptr, FALSE);
}

void PortTile::placeButton()
{
    RECT client;
    ::GetClientRect(window, &client);
    // Wide enough for its word: "Take next scan" is longer than "Start".
    const int word = textWidth(startButton, windowText(startButton));
    const int buttonWidth = std::max(unit * 4, word + unit), buttonHeight = unit * 3 / 2;
    ::MoveWindow(startButton, client.right - buttonWidth - unit / 3, unit / 3, buttonWidth, buttonHeight, TRUE);
}

void PortTile::makeFonts()
{
    portFont = pixelFont(unit * 11 / 10, true);
    serialFont = pixelFont(unit * 95 / 100, false);
    headlineFont = pixelFont(unit * 17 / 10, true);
    smallFont = pixelFont(unit * 9 / 10, false);
    buttonFont = pixelFont(unit * 3 / 4, false);
    ::SendMessageW(startButton, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont.get()), TRUE);
}

void PortTile::onKey(WPARAM key)
{
    if (key == VK_SPACE || key == VK_RETURN) {
        requestStart();
    } else if (key == VK_TAB) {
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        HWND next = ::GetWindow(window, back ? GW_HWNDPREV : GW_HWNDNEXT);
        while (next && ::GetWindowLongPtrW(next, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&PortTile::procedure))
            next = ::GetWindow(next, back ? GW_HWNDPREV : GW_HWNDNEXT);
        if (next)
            ::SetFocus(next);
    }
}

void PortTile::onCommand(int notification)
{
    if (notification != BN_CLICKED)
        return;
    // The tile keeps the keyboard's focus, not its button.
    ::SetFocus(window);
    requestStart();
}

void PortTile::onClick()
{
    ::SetFocus(window);
    // Anywhere on a tile that waits for a scan among others: its module's is the next.
    if (shown.takesScan)
        requestStart();
}

void PortTile::requestStart()
{
    // Through the parent's window procedure, which answers for what the start does.
    if (shown.startable || shown.takesScan)
        ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(TileStartCommand, BN_CLICKED),
                       reinterpret_cast<LPARAM>(window));
}

void PortTile::onPaint()
{
    PAINTSTRUCT paint;
    HDC target = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    HDC buffer = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ former = ::SelectObject(buffer, bitmap);
    paintTile(buffer, client);
    ::BitBlt(target, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    ::SelectObject(buffer, former);
    ::DeleteObject(bitmap);
    ::DeleteDC(buffer);
    ::EndPaint(window, &paint);
}

void PortTile::paintTile(HDC target, const RECT& area) const
{
    const int u = std::max(unit, 1);
    const Rgb fill = tileFill(shown.colour);
    const COLORREF text = colourRef(tileText(shown.colour));
    fillArea(target, area, WindowBackground);
    const RECT tile{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    if (focused)
        roundedBox(target, tile, u / 2, FocusFrame);
    const int frame = focused ? std::max(u / 8, 2) : 0;
    roundedBox(target, {tile.left + frame, tile.top + frame, tile.right - frame, tile.bottom - frame}, u / 2,
               colourRef(fill));

    const int margin = u / 2;
    const int right = tile.right - margin;
    RECT button;
    ::GetWindowRect(startButton, &button);
    const int buttonRoom = (button.right - button.left) + u / 2;

    // Top line: the port and the adapter on it.
    const RECT top{margin, u * 3 / 10, right - buttonRoom, u * 3 / 10 + u * 16 / 10};
    const std::wstring port = widened(shown.path);
    drawText(target, port, top, portFont.get(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    const int serialLeft = margin + textWidth(target, portFont.get(), port) + u / 2;
    if (serialLeft < top.right)
        drawText(target, serialsText(shown), {serialLeft, top.top, top.right, top.bottom}, serialFont.get(), text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    // The state: an icon and a word, large; smaller where the word would not fit.
    const RECT icon{margin, u * 21 / 10, margin + u * 18 / 10, u * 21 / 10 + u * 18 / 10};
    drawIcon(target, shown.icon, icon, text);
    const RECT headline{icon.right + u / 2, u * 19 / 10, right, u * 19 / 10 + u * 22 / 10};
    const std::wstring word = widened(shown.headline);
    const int room = headline.right - headline.left;
    const int advance = textWidth(target, headlineFont.get(), word);
    const OwnedFont fitted = advance > room ? pixelFont(u * 17 / 10 * room / advance, true) : nullptr;
    drawText(target, word, headline, fitted ? fitted.get() : headlineFont.get(), text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    // Why it failed.
    drawText(target, widened(shown.reason), {margin, u * 41 / 10, right, u * 41 / 10 + u * 12 / 10}, smallFont.get(),
             text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    // The bar: a dark track, filled in the text's colour.
    const RECT track{margin, u * 55 / 10, right, u * 55 / 10 + std::max(u * 7 / 10, 2)};
    const int radius = (track.bottom - track.top) / 2;
    roundedBox(target, track, radius, darkened(fill));
    if (shown.permille > 0)
        roundedBox(target, {track.left, track.top, track.left + (track.right - track.left) * shown.permille / PermilleWhole,
                            track.bottom},
                   radius, text);

    // Bottom line: the run's time and the port's counts.
    const RECT bottom{margin, u * 65 / 10, right, u * 65 / 10 + u * 12 / 10};
    drawText(target, widened(shown.elapsed), bottom, smallFont.get(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    drawText(target, widened(shown.counts), bottom, smallFont.get(), text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}
