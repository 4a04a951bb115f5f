// The system's modal message boxes, with UTF-8 texts (Windows only). Each
// returns once the operator closed it; `owner` and every other window of its
// thread wait for it meanwhile.
#pragma once

#include <windows.h>

#include <string_view>

// The text and an OK button, no icon, no caption of its own: the title a box without one gets.
void showMessageBox(HWND owner, std::string_view text);

// The text, an OK button and a stop icon, titled `title`; `owner` may be null.
void showStopBox(HWND owner, std::string_view title, std::string_view text);

// The text with Yes and No buttons and a question icon, titled `title`, No the default: true for Yes.
bool askYesNo(HWND owner, std::string_view title, std::string_view text);
