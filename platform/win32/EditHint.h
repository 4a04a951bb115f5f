// A grey hint in an empty single-line EDIT, as Qt's placeholder text: drawn by the
// control itself, since the system's cue banner needs the visual-styles common controls
// (Windows only).
#pragma once

#include <windows.h>

#include <string>

// Shows `hint` in the system's grey text colour while `edit` holds no text, focused or not.
void showHintWhileEmpty(HWND edit, std::wstring hint);
