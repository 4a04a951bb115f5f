#include "winapp/MainWindow.h"

#include "form/ExceptionMessage.h"
#include "form/FrameworkError.h"
#include "platform/widetext/WideText.h"
#include "platform/win32/Drawing.h"
#include "platform/win32/EditKeys.h"
#include "platform/win32/Gauge.h"
#include "platform/win32/MessageBoxes.h"
#include "platform/win32/WindowOwner.h"
#include "platform/win32/StaticButton.h"
#include "platform/win32/Window.h"

#include <exception>
#include <utility>

namespace {

constexpr wchar_t WindowClass[] = L"Tmainform";
constexpr wchar_t Caption[] = L"Zelkoran T728K su Nerix88 UpLoader";

// The layout at 96 DPI: the outer size, and the controls in the client area.
constexpr int OuterWidth = 508;
constexpr int OuterHeight = 116;
constexpr RECT Bevel2Area{4, 4, 4 + 491, 4 + 69};
constexpr RECT CGauge1Area{164, 12, 164 + 323, 12 + 23};
constexpr RECT Edit1Area{12, 12, 12 + 141, 12 + 21};
constexpr RECT StaticText5Area{426, 44, 426 + 61, 44 + 20};
constexpr RECT StaticText2Area{14, 42, 14 + 87, 42 + 20};
constexpr RECT StaticText1Area{164, 42, 164 + 87, 42 + 20};
constexpr int FormFontPixels = 11;
constexpr int ButtonFontPixels = 13;

// Control ids, for WM_COMMAND and WM_DRAWITEM.
enum Control : int { Edit1Id = 1, StaticText5Id, StaticText2Id, StaticText1Id };

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF Lime = RGB(0, 255, 0);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr GaugeColours CGauge1Colours{RGB(0, 255, 255), RGB(0, 128, 128), Black, 0};
constexpr StaticButtonColours ButtonColours{Lime, Black};

int widthOf(const RECT& area) { return area.right - area.left; }
int heightOf(const RECT& area) { return area.bottom - area.top; }

[[noreturn]] void failed(const char* call)
{
    throw FrameworkError(failureText(call));
}

// The core's texts are ASCII; what the operator typed may be anything.
std::wstring shown(std::string_view text) { return widened(text); }

void place(HWND control, const RECT& layout, UINT dpi)
{
    const RECT area = scaled(layout, dpi);
    ::MoveWindow(control, area.left, area.top, widthOf(area), heightOf(area), TRUE);
}

}  // namespace

MainWindow::MainWindow() : Form(static_cast<FormRenderer&>(*this))
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The program file's first icon: its 32 x 32 image for the window, the small one for the title bar.
    if (!registerWindowClass(WindowClass, &MainWindow::procedure, ::LoadIconW(instance, MAKEINTRESOURCEW(1)),
                             static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))))
        failed("RegisterClassEx");
    // Sized and placed for its monitor's DPI when shown.
    if (!::CreateWindowExW(0, WindowClass, Caption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, OuterWidth, OuterHeight, nullptr, nullptr, instance, this)) {
        // What ended the window's construction is the start-up's exception.
        if (creationError)
            std::rethrow_exception(creationError);
        failed("CreateWindowEx");
    }
}

MainWindow::~MainWindow()
{
    if (window)
        ::DestroyWindow(window);
}

void MainWindow::Run()
{
    dpi = windowDpi(window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcWork;
    const int width = scaled(OuterWidth, dpi);
    const int height = scaled(OuterHeight, dpi);
    ::SetWindowPos(window, nullptr, screen.left + (widthOf(screen) - width) / 2,
                   screen.top + (heightOf(screen) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);

    dispatchMessages(window);
}

// What escapes a handler is shown by the exception display.
LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = windowOwner(window, message, lParam, &MainWindow::window);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return answerCatching(
        message, [&] { return self->answer(message, wParam, lParam); }, self->creationError,
        [&](const std::exception_ptr& escaped) { self->exceptionBox(ExceptionMessage(escaped)); });
}

LRESULT MainWindow::answer(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
        return onEditColour(reinterpret_cast<HDC>(wParam));
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_SETCURSOR:
        if (onSetCursor())
            return TRUE;
        break;
    case WM_SETFOCUS:
        // The status field is the window's only tab stop: it has the focus whenever the window does.
        ::SetFocus(Edit1);
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Created in the layout's order; the bevel and the gauge are drawn on the window's own surface.
void MainWindow::onCreate()
{
    dpi = windowDpi(window);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const RECT edit = scaled(Edit1Area, dpi);
    Edit1 = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              edit.left, edit.top, widthOf(edit), heightOf(edit), window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(Edit1Id)), instance, nullptr);
    if (!Edit1)
        failed("creating Edit1");
    selectAllOnCtrlA(Edit1);
    StaticText5 = createStaticButton(window, StaticText5Id, L"      Exit", scaled(StaticText5Area, dpi));
    StaticText2 = createStaticButton(window, StaticText2Id, shown(ConnectCaption), scaled(StaticText2Area, dpi));
    StaticText1 = createStaticButton(window, StaticText1Id, L"   Send File", scaled(StaticText1Area, dpi));
    if (!StaticText5 || !StaticText2 || !StaticText1)
        failed("creating the buttons");
    layOut();
    shownPercent = Form.CGauge1.PercentDone();
}

// The controls at their places and in their fonts for the window's DPI; they never follow its size.
void MainWindow::layOut()
{
    place(Edit1, Edit1Area, dpi);
    place(StaticText5, StaticText5Area, dpi);
    place(StaticText2, StaticText2Area, dpi);
    place(StaticText1, StaticText1Area, dpi);
    // The fonts the controls had are deleted once they have their new ones.
    OwnedFont newFormFont = layoutFont(FormFontPixels, dpi);
    OwnedFont newButtonFont = layoutFont(ButtonFontPixels, dpi);
    ::SendMessageW(Edit1, WM_SETFONT, reinterpret_cast<WPARAM>(newFormFont.get()), TRUE);
    for (HWND button : {StaticText5, StaticText2, StaticText1})
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(newButtonFont.get()), TRUE);
    formFont = std::move(newFormFont);
    buttonFont = std::move(newButtonFont);
    ::InvalidateRect(window, nullptr, TRUE);
}

RECT MainWindow::gaugeArea() const
{
    return scaled(CGauge1Area, dpi);
}

void MainWindow::onPaint()
{
    PAINTSTRUCT paint;
    HDC target = ::BeginPaint(window, &paint);
    drawLoweredBevel(target, scaled(Bevel2Area, dpi));
    GaugeColours colours = CGauge1Colours;
    colours.text = ::GetSysColor(COLOR_WINDOWTEXT);
    drawGauge(target, gaugeArea(), shownPercent, formFont.get(), colours);
    ::EndPaint(window, &paint);
}

void MainWindow::onCommand(int control, int notification)
{
    if (control == Edit1Id && notification == EN_CHANGE) {
        statusFieldText = narrowed(windowText(Edit1));
        return;
    }
    // The second press of a double click (STN_DBLCLK) is no click of its own.
    if (notification != STN_CLICKED)
        return;
    if (control == StaticText5Id)
        Form.Dispatch(&Tmainform::StaticText5Click, StaticText5);
    else if (control == StaticText2Id)
        Form.Dispatch(&Tmainform::StaticText2Click, StaticText2);
    else if (control == StaticText1Id)
        Form.Dispatch(&Tmainform::StaticText1Click, StaticText1);
}

LRESULT MainWindow::onEditColour(HDC target)
{
    ::SetTextColor(target, statusFieldColour == StatusColour::Lime ? Lime : Red);
    ::SetBkColor(target, Black);
    return reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
}

void MainWindow::onDrawItem(const DRAWITEMSTRUCT& item)
{
    drawStaticButton(item, ButtonColours);
}

// The hourglass over the whole window while an upload runs, whatever the controls' own cursors.
bool MainWindow::onSetCursor()
{
    if (!hourglass)
        return false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void MainWindow::onDpiChanged(UINT newDpi, const RECT& suggested)
{
    dpi = newDpi;
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, widthOf(suggested), heightOf(suggested),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

// Whatever asked to close the window (Exit, the close box, Alt+F4, the system menu), the form decides.
void MainWindow::onClose()
{
    if (Form.CloseQuery(window))
        ::DestroyWindow(window);
}
