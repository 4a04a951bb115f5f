// Reads a program's window from outside its process, through the Win32 API, for
// the window tests under wine: one command a line on standard input, one answer
// a line on standard output (texts in double quotes, \" \\ and \xNN escaped).
//
//   window SECONDS TITLE   waits for the shown top-level window TITLE, and reads it from now on:
//                          "window client=X,Y,W,H outer=X,Y,W,H screen=X,Y,W,H enabled=0|1" (screen
//                          pixels; screen: its monitor's work area) or "none"
//   controls               its child windows in Z order, each "control id=N class=C text=T
//                          rect=X,Y,W,H style=HEX exstyle=HEX focus=0|1" (client pixels), then "end"
//   descendants            the same for every window below it, its children's children too
//   text ID                "text value=T": the text of the control ID (WM_GETTEXT)
//   focus SECONDS ID       waits until the control ID has the keyboard focus: "focus 1", else "focus 0"
//   press ID               a left click posted to the control ID, starting the clock of wait-text
//   wait-text ID SECONDS T waits until the control ID reads T or a message box of the program is
//                          shown: "text value=T box=0|1 after=SECONDS" (since the last press)
//   box SECONDS            waits for a message box of the program: "box title=T text=T icon=0|1
//                          buttons=N ok=X,Y owner-enabled=0|1" (ok: the OK button's centre) or "none"
//   gone SECONDS           waits until the window is destroyed: "gone" or "present"
//   closebox               "at X Y": a point on the window's close box
//   clipboard              "clipboard value=T": the clipboard's text
//   colours                "colours shadow=R,G,B highlight= light= dark-shadow= window-text=": the
//                          system's colours of 3D edges and window text
//   cpu                    "cpu SECONDS": the user and kernel time of the window's process so far
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PollInterval = std::chrono::milliseconds(2);
constexpr int MessageBoxTextId = 0xFFFF;
constexpr int MessageBoxIconId = 0x440;

HWND probed = nullptr;
DWORD probedProcess = 0;
Clock::time_point pressedAt = Clock::now();

std::string quoted(const std::wstring& wide)
{
    std::string text = "\"";
    for (const unsigned char c : narrowed(wide)) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

// A control's text, asked of its process; never waiting on a process that does not answer.
std::wstring textOf(HWND window)
{
    constexpr UINT AnswerMs = 5000;
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, AnswerMs, &length))
        return L"<no answer>";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, AnswerMs, &copied);
    text.resize(static_cast<size_t>(copied));
    return text;
}

// A top-level window's caption, as the system keeps it.
std::wstring captionOf(HWND window)
{
    wchar_t caption[256] = {};
    ::InternalGetWindowText(window, caption, 256);
    return caption;
}

std::wstring classOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
           std::to_string(r.bottom - r.top);
}

template <class Condition>
bool waitFor(double seconds, Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM search)
{
    auto* wanted = reinterpret_cast<Search*>(search);
    if (::IsWindowVisible(window) && captionOf(window) == wanted->title) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK matchBox(HWND window, LPARAM found)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == probedProcess && ::IsWindowVisible(window) && classOf(window) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND shownBox()
{
    HWND box = nullptr;
    ::EnumWindows(&matchBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

void window(double seconds, const std::wstring& title)
{
    Search search{title};
    waitFor(seconds, [&] {
        ::EnumWindows(&matchTitle, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    probed = search.found;
    if (!probed) {
        std::cout << "none\n";
        return;
    }
    ::GetWindowThreadProcessId(probed, &probedProcess);
    RECT client;
    ::GetClientRect(probed, &client);
    ::MapWindowPoints(probed, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT outer;
    ::GetWindowRect(probed, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(probed, MONITOR_DEFAULTTOPRIMARY), &monitor);
    std::cout << "window client=" << rectText(client) << " outer=" << rectText(outer)
              << " screen=" << rectText(monitor.rcWork) << " enabled=" << (::IsWindowEnabled(probed) ? 1 : 0) << "\n";
}

HWND focusOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// One "control" line of `child`.
void describe(HWND child, HWND focus)
{
    RECT area;
    ::GetWindowRect(child, &area);
    ::MapWindowPoints(nullptr, probed, reinterpret_cast<POINT*>(&area), 2);
    char styles[64];
    std::snprintf(styles, sizeof styles, "style=%08lx exstyle=%08lx",
                  static_cast<unsigned long>(::GetWindowLongW(child, GWL_STYLE)),
                  static_cast<unsigned long>(::GetWindowLongW(child, GWL_EXSTYLE)));
    std::cout << "control id=" << ::GetDlgCtrlID(child) << " class=" << narrowed(classOf(child))
              << " text=" << quoted(textOf(child)) << " rect=" << rectText(area) << " " << styles
              << " focus=" << (child == focus ? 1 : 0) << "\n";
}

void controls()
{
    const HWND focus = focusOf(probed);
    for (HWND child = ::GetWindow(probed, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        describe(child, focus);
    std::cout << "end\n";
}

void descendants()
{
    const HWND focus = focusOf(probed);
    ::EnumChildWindows(
        probed, [](HWND child, LPARAM focus) { describe(child, reinterpret_cast<HWND>(focus)); return TRUE; },
        reinterpret_cast<LPARAM>(focus));
    std::cout << "end\n";
}

std::string colourText(int index)
{
    const COLORREF colour = ::GetSysColor(index);
    return std::to_string(GetRValue(colour)) + "," + std::to_string(GetGValue(colour)) + "," +
           std::to_string(GetBValue(colour));
}

void systemColours()
{
    std::cout << "colours shadow=" << colourText(COLOR_3DSHADOW) << " highlight=" << colourText(COLOR_3DHILIGHT)
              << " light=" << colourText(COLOR_3DLIGHT) << " dark-shadow=" << colourText(COLOR_3DDKSHADOW)
              << " window-text=" << colourText(COLOR_WINDOWTEXT) << "\n";
}

void focus(double seconds, int id)
{
    HWND control = ::GetDlgItem(probed, id);
    std::cout << "focus " << (waitFor(seconds, [&] { return focusOf(probed) == control; }) ? 1 : 0) << "\n";
}

void press(int id)
{
    HWND control = ::GetDlgItem(probed, id);
    pressedAt = Clock::now();
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    std::cout << "pressed\n";
}

void waitText(int id, double seconds, const std::wstring& wanted)
{
    HWND control = ::GetDlgItem(probed, id);
    std::wstring text;
    bool box = false;
    waitFor(seconds, [&] {
        text = textOf(control);
        box = shownBox() != nullptr;
        return text == wanted || box;
    });
    const std::chrono::duration<double> after = Clock::now() - pressedAt;
    std::cout << "text value=" << quoted(text) << " box=" << (box ? 1 : 0) << " after=" << after.count() << "\n";
}

void box(double seconds)
{
    HWND found = nullptr;
    waitFor(seconds, [&] { return (found = shownBox()) != nullptr; });
    if (!found) {
        std::cout << "none\n";
        return;
    }
    int buttons = 0;
    for (HWND child = ::GetWindow(found, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child) && classOf(child) == L"Button")
            ++buttons;
    HWND icon = ::GetDlgItem(found, MessageBoxIconId);
    HWND ok = ::GetDlgItem(found, IDOK);
    RECT okArea{};
    ::GetWindowRect(ok, &okArea);
    std::cout << "box title=" << quoted(captionOf(found)) << " text=" << quoted(textOf(::GetDlgItem(found, MessageBoxTextId)))
              << " icon=" << (icon && ::IsWindowVisible(icon) && ::SendMessageW(icon, STM_GETICON, 0, 0) ? 1 : 0) << " buttons=" << buttons
              << " ok=" << (okArea.left + okArea.right) / 2 << "," << (okArea.top + okArea.bottom) / 2
              << " owner-enabled=" << (::IsWindowEnabled(probed) ? 1 : 0) << "\n";
}

void gone(double seconds)
{
    std::cout << (waitFor(seconds, [] { return !::IsWindow(probed); }) ? "gone" : "present") << "\n";
}

// The window answers where its close box is: the first point of the caption that hits it.
void closeBox()
{
    RECT outer;
    ::GetWindowRect(probed, &outer);
    for (int y = outer.top; y < outer.top + 40; ++y)
        for (int x = outer.right - 1; x > outer.right - 80; --x)
            if (::SendMessageW(probed, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                std::cout << "at " << x - 3 << " " << y + 3 << "\n";
                return;
            }
    std::cout << "none\n";
}

void clipboard()
{
    std::wstring text;
    if (::OpenClipboard(nullptr)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(::GlobalLock(data));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    std::cout << "clipboard value=" << quoted(text) << "\n";
}

double seconds(const FILETIME& time)
{
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

void cpu()
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, probedProcess);
    FILETIME created, ended, kernel{}, user{};
    ::GetProcessTimes(process, &created, &ended, &kernel, &user);
    ::CloseHandle(process);
    std::cout << "cpu " << seconds(kernel) + seconds(user) << "\n";
}

// The rest of the line after its first words, without the blank before it.
std::wstring rest(std::istringstream& line)
{
    std::string text;
    std::getline(line, text);
    if (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return widened(text);
}

}  // namespace

int main()
{
    std::string input;
    while (std::getline(std::cin, input)) {
        if (!input.empty() && input.back() == '\r')
            input.pop_back();
        std::istringstream line(input);
        std::string command;
        line >> command;
        double wait = 0;
        int id = 0;
        if (command == "window" && line >> wait)
            window(wait, rest(line));
        else if (!probed && command != "clipboard" && command != "colours")
            std::cout << "error: no window yet\n";
        else if (command == "controls")
            controls();
        else if (command == "descendants")
            descendants();
        else if (command == "text" && line >> id)
            std::cout << "text value=" << quoted(textOf(::GetDlgItem(probed, id))) << "\n";
        else if (command == "focus" && line >> wait >> id)
            focus(wait, id);
        else if (command == "press" && line >> id)
            press(id);
        else if (command == "wait-text" && line >> id >> wait)
            waitText(id, wait, rest(line));
        else if (command == "box" && line >> wait)
            box(wait);
        else if (command == "gone" && line >> wait)
            gone(wait);
        else if (command == "closebox")
            closeBox();
        else if (command == "clipboard")
            clipboard();
        else if (command == "colours")
            systemColours();
        else if (command == "cpu")
            cpu();
        else
            std::cout << "error: " << input << "\n";
        std::cout.flush();
    }
    return 0;
}
