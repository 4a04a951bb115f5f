#include "platform/cli/Utf8Arguments.h"
#include "platform/widetext/WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>

namespace {

UINT consoleCodePageBefore = 0;

// The console's code page is the console's, shared with the shell: given back at exit.
void showUtf8OnTheConsole()
{
    if (const UINT before = ::GetConsoleOutputCP(); before != 0 && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePageBefore = before;
        std::atexit([] { ::SetConsoleOutputCP(consoleCodePageBefore); });
    }
}

}  // namespace

std::vector<std::string> utf8ArgumentTexts(int argc, char** argv)
{
    showUtf8OnTheConsole();
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    if (!wide || count != argc)
        return {argv, argv + argc};  // the two disagree only if the runtime split it otherwise
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(narrowed(wide.get()[i]));
    return texts;
}
