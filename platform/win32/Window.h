// What every Win32 window here does the same way: its class registered once, its
// messages dispatched, a control's text read and set, and a failed call named
// (Windows only).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// "CreateWindowEx failed (1400)": the call and the thread's last error.
std::string failureText(const char* call);

// Registers the window class `name` of this program, with the arrow cursor; false when
// Windows cannot. A class registered before is kept.
bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background);

// Dispatches the thread's messages until WM_QUIT, the key presses of `keys` first
// turned into `window`'s commands.
void dispatchMessages(HWND window, HACCEL keys = nullptr);

std::wstring windowText(HWND window);
// Sets the text only where it differs, since a control repaints whenever it is set;
// whether it did.
bool setWindowText(HWND window, std::wstring_view text);

// Moves and sizes a child window, a negative size taken as none.
void placeWindow(HWND window, int x, int y, int width, int height);
// Whether the window has the visible style (its parent may still be hidden).
bool isShown(HWND window);
