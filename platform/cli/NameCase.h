// Names people type on a command line (a driver, a production line), compared as they
// may have meant them.
#pragma once

#include <algorithm>
#include <string_view>

// Whether two names differ at most in the case of their ASCII letters.
inline bool sameIgnoringCase(std::string_view one, std::string_view other)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(one, other, {}, lower, lower);
}
