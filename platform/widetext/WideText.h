// Text between the wide-character Win32 calls and the programs' UTF-8 (Windows only).
#pragma once

#include <string>
#include <string_view>

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view wide);
