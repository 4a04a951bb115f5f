// Text between the wide-character Win32 calls and the driver's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace comport {

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view wide);

}  // namespace comport
