#include "platform/win32/MessageBoxes.h"

#include "platform/widetext/WideText.h"

#include <vector>

namespace {

// Every other enabled top-level window of the calling thread, disabled until the box is
// gone. The box disables its owner itself, and enables it again before it closes, so
// that the owner, not another program, is active after it.
class ThreadWindowsDisabled {
public:
    explicit ThreadWindowsDisabled(HWND owner) : owner(owner)
    {
        ::EnumThreadWindows(::GetCurrentThreadId(), &ThreadWindowsDisabled::disable, reinterpret_cast<LPARAM>(this));
    }
    ~ThreadWindowsDisabled()
    {
        for (HWND window : disabled)
            ::EnableWindow(window, TRUE);
    }
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

private:
    static BOOL CALLBACK disable(HWND window, LPARAM self)
    {
        auto* waiting = reinterpret_cast<ThreadWindowsDisabled*>(self);
        if (window != waiting->owner && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
            ::EnableWindow(window, FALSE);
            waiting->disabled.push_back(window);
        }
        return TRUE;
    }

    HWND owner;
    std::vector<HWND> disabled;
};

int show(HWND owner, const wchar_t* title, std::string_view text, UINT buttonsAndIcon)
{
    const ThreadWindowsDisabled waiting(owner);
    return ::MessageBoxW(owner, widened(text).c_str(), title, buttonsAndIcon);
}

}  // namespace

void showMessageBox(HWND owner, std::string_view text)
{
    show(owner, nullptr, text, MB_OK);
}

void showStopBox(HWND owner, std::string_view title, std::string_view text)
{
    show(owner, widened(title).c_str(), text, MB_OK | MB_ICONSTOP);
}

bool askYesNo(HWND owner, std::string_view title, std::string_view text)
{
    return show(owner, widened(title).c_str(), text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
