// Text between the wide-character Win32 calls and the programs' UTF-8 (Windows only).
#pragma once

#include <string>
#include <string_view>

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view wide);

// The system's text for the error code `error`, in UTF-8 and without its line end.
std::string systemReason(unsigned long error);
