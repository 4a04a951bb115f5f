/*
 * Wraps the Win32 calls that windows share: class registration, the message loop, and reading,
 * setting and placing controls. Nothing is kept here between calls; the state lives in the windows
 * themselves.
 */
#include "platform/win32/Window.h"

std::string failureText(const char* call)
{
    // Call it straight after the failure, as a later system call may overwrite the thread's last
    // error.
    return std::string(call) + " failed (" + std::to_string(::GetLastError()) + ")";
}

bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    // IDC_ARROW is a resource number in either of its forms.
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return ::RegisterClassExW(&windowClass) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void dispatchMessages(HWND window, HACCEL keys, const KeyRoute& route)
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A press that is an accelerator is used up here, so it reaches neither the route nor the
        // control.
        if (keys && window && ::TranslateAcceleratorW(window, keys, &message))
            continue;
        // The characters the press types follow it: TranslateMessage posts them to its window.
        if (route && message.message == WM_KEYDOWN)
            message.hwnd = route(message);
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::wstring windowText(HWND window)
{
    // One more than the length, for the null that GetWindowTextW writes; the resize then cuts the
    // text to the characters really copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool setWindowText(HWND window, std::wstring_view text)
{
    if (text == windowText(window))
        return false;
    ::SetWindowTextW(window, std::wstring(text).c_str());
    return true;
}

void placeWindow(HWND window, int x, int y, int width, int height)
{
    ::MoveWindow(window, x, y, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

bool isShown(HWND window)
{
    return ::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE;
}
