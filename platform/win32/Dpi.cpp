#include "platform/win32/Dpi.h"

#include <algorithm>

namespace {

// Windows 10 1607 and later; looked up at run time so that the programs start on older systems too.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

GetDpiForWindowFunction getDpiForWindow()
{
    static const auto function = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return function;
}

UINT systemDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : LayoutDpi;
}

}  // namespace

UINT windowDpi(HWND window)
{
    if (const auto function = getDpiForWindow())
        if (const UINT dpi = function(window))
            return dpi;
    return systemDpi();
}

int scaled(int layoutPixels, UINT dpi)
{
    return ::MulDiv(layoutPixels, static_cast<int>(dpi), LayoutDpi);
}

RECT scaled(const RECT& layout, UINT dpi)
{
    return {scaled(layout.left, dpi), scaled(layout.top, dpi), scaled(layout.right, dpi), scaled(layout.bottom, dpi)};
}

OwnedFont layoutFont(int layoutPixels, UINT dpi)
{
    LOGFONTW font{};
    // Negative: the character height, not the cell's.
    font.lfHeight = -scaled(layoutPixels, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    ::lstrcpynW(font.lfFaceName, dpi > LayoutDpi ? L"Microsoft Sans Serif" : L"MS Sans Serif", LF_FACESIZE);
    return OwnedFont(::CreateFontIndirectW(&font));
}

OwnedFont pixelFont(int pixels, bool bold)
{
    LOGFONTW font{};
    font.lfHeight = -std::max(pixels, 1);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    ::lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    return OwnedFont(::CreateFontIndirectW(&font));
}
