// What the system's single-line EDIT lacks in some of its versions (wine's, and
// Windows' own without visual styles): Ctrl+A selects all of its text (Windows only).
#pragma once

#include <windows.h>

void selectAllOnCtrlA(HWND edit);
