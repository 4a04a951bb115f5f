#include "platform/cli/Utf8Arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

std::string utf8Of(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    std::string text(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

UINT consoleCodePageBefore = 0;

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, char** argv)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i)
            texts.push_back(utf8Of(wide.get()[i]));
    } else {
        texts.assign(argv, argv + argc);  // the two disagree only if the runtime split it otherwise
    }
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);

    // The console's code page is the console's, shared with the shell: given back at exit.
    if (const UINT before = ::GetConsoleOutputCP(); before != 0 && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePageBefore = before;
        std::atexit([] { ::SetConsoleOutputCP(consoleCodePageBefore); });
    }
}
