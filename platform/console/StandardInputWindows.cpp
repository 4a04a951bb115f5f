#include "platform/console/StandardInput.h"

#include "platform/widetext/WideText.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr DWORD ReadSize = 256;  // a few scans at a time

// A pipe's or a file's bytes, read by a thread of their own: a pipe cannot be waited on
// with a time-out, and under wine a pipe whose writer has gone still says it is there.
// Shared with that thread, which the process's end may find still reading.
struct Reading {
    std::mutex mutex;
    std::condition_variable came;
    std::string bytes;
    bool ended = false;
};

void readUntilTheEnd(HANDLE input, const std::shared_ptr<Reading>& reading)
{
    for (;;) {
        std::array<char, ReadSize> bytes{};
        DWORD length = 0;
        const bool read = ::ReadFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &length, nullptr);
        const std::lock_guard lock(reading->mutex);
        if (!read || length == 0) {
            reading->ended = true;
            reading->came.notify_one();
            return;
        }
        reading->bytes.append(bytes.data(), length);
        reading->came.notify_one();
    }
}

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

struct StandardInput::System {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::optional<DWORD> savedMode;  // the console's input mode, where standard input is one
    std::shared_ptr<Reading> reading;  // a pipe's or a file's, where it is none
};

StandardInput::StandardInput() : system(std::make_unique<System>())
{
    if (!system->input || system->input == INVALID_HANDLE_VALUE) {
        atEnd = true;
        return;
    }
    DWORD mode = 0;
    if (!::GetConsoleMode(system->input, &mode)) {
        system->reading = std::make_shared<Reading>();
        std::thread(readUntilTheEnd, system->input, system->reading).detach();
        return;
    }
    system->savedMode = mode;
    // Ctrl+C stays a signal (ENABLE_PROCESSED_INPUT); keys come as typed, unechoed.
    ::SetConsoleMode(system->input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
}

StandardInput::~StandardInput()
{
    if (system->savedMode)
        ::SetConsoleMode(system->input, *system->savedMode);
}

std::string StandardInput::read(std::chrono::milliseconds wait)
{
    if (atEnd)
        return {};
    if (system->savedMode)
        return consoleKeys(system->input, wait);
    Reading& reading = *system->reading;
    std::unique_lock lock(reading.mutex);
    reading.came.wait_for(lock, wait, [&] { return !reading.bytes.empty() || reading.ended; });
    // What came before the end first; the end on the call after.
    if (reading.bytes.empty())
        atEnd = reading.ended;
    return std::exchange(reading.bytes, {});
}
