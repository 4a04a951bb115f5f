// File names as the programs hold them in text: UTF-8 (on POSIX, whatever bytes the
// name has). On Windows a path made from a narrow string, and a path's .string(), go
// through the C runtime's code page, which garbles or refuses every character it
// lacks; these go through UTF-8 instead, and change nothing on POSIX.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path pathOf(std::string_view text)
{
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string textOf(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}
