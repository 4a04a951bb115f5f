#include "platform/console/StandardInput.h"

#include "platform/widetext/WideText.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

namespace {

constexpr DWORD ReadSize = 256;  // a few scans at a time
constexpr std::chrono::milliseconds PipePeekPause{10};  // a pipe says no more than whether bytes wait

}  // namespace

struct StandardInput::System {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::optional<DWORD> savedMode;  // the console's input mode, where standard input is one
};

StandardInput::StandardInput() : system(std::make_unique<System>())
{
    DWORD mode = 0;
    if (!system->input || system->input == INVALID_HANDLE_VALUE || !::GetConsoleMode(system->input, &mode))
        return;
    system->savedMode = mode;
    // Ctrl+C stays a signal (ENABLE_PROCESSED_INPUT); keys come as typed, unechoed.
    ::SetConsoleMode(system->input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
}

StandardInput::~StandardInput()
{
    if (system->savedMode)
        ::SetConsoleMode(system->input, *system->savedMode);
}

namespace {

// A console's keys typed within `wait`, in UTF-8.
std::string consoleKeys(HANDLE console, std::chrono::milliseconds wait)
{
    if (::WaitForSingleObject(console, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0)
        return {};
    std::array<INPUT_RECORD, ReadSize> events{};
    DWORD count = 0;
    if (!::ReadConsoleInputW(console, events.data(), static_cast<DWORD>(events.size()), &count))
        return {};
    std::wstring typed;
    for (DWORD at = 0; at < count; ++at) {
        const KEY_EVENT_RECORD& key = events[at].Event.KeyEvent;
        if (events[at].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0)
            typed.append(std::max<WORD>(key.wRepeatCount, 1), key.uChar.UnicodeChar);
    }
    return narrowed(typed);
}

}  // namespace

std::string StandardInput::read(std::chrono::milliseconds wait)
{
    if (atEnd)
        return {};
    if (system->savedMode)
        return consoleKeys(system->input, wait);
    const HANDLE input = system->input;
    // A pipe cannot be waited on: looked at until bytes wait, its writer has gone, or the time is up.
    if (::GetFileType(input) == FILE_TYPE_PIPE) {
        const auto until = std::chrono::steady_clock::now() + wait;
        DWORD waiting = 0;
        while (::PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) && waiting == 0) {
            if (std::chrono::steady_clock::now() >= until)
                return {};
            std::this_thread::sleep_for(PipePeekPause);
        }
    }
    std::array<char, ReadSize> bytes{};
    DWORD length = 0;
    if (!::ReadFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &length, nullptr) || length == 0) {
        atEnd = true;
        return {};
    }
    return std::string(bytes.data(), length);
}
