// What every Win32 window here does the same way: its class registered once, its
// messages dispatched, a control's text read and set, and a failed call named
// (Windows only).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

// "CreateWindowEx failed (1400)": the call and the thread's last error.
std::string failureText(const char* call);

// Registers the window class `name` of this program, with the arrow cursor; false when
// Windows cannot. A class registered before is kept.
bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background);

// For a key pressed in one of the thread's windows: the window that gets it, its own or another.
using KeyRoute = std::function<HWND(const MSG& keyDown)>;

// Dispatches the thread's messages until WM_QUIT, the key presses of `keys` first
// turned into `window`'s commands, then each other key press sent where `route` says.
void dispatchMessages(HWND window, HACCEL keys = nullptr, const KeyRoute& route = {});

std::wstring windowText(HWND window);
// Sets the text only where it differs, since a control repaints whenever it is set;
// whether it did.
bool setWindowText(HWND window, std::wstring_view text);

// Moves and sizes a child window, a negative size taken as none.
void placeWindow(HWND window, int x, int y, int width, int height);
// Whether the window has the visible style (its parent may still be hidden).
bool isShown(HWND window);
