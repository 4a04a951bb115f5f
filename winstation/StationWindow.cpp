#include "winstation/StationWindow.h"

#include "form/ExceptionMessage.h"
#include "form/FrameworkError.h"
#include "platform/widetext/WideText.h"
#include "platform/win32/MessageBoxes.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowOwner.h"
#include "runs/ShownText.h"
#include "station/BarLook.h"
#include "winstation/Win32Look.h"

#include <algorithm>

namespace {

constexpr wchar_t WindowClass[] = L"T728KStation";
constexpr UINT_PTR PollTimer = 1;

// The layout at 96 DPI.
constexpr int Margin = 8;
constexpr int NoticeLineHeight = 20;
constexpr int NoticesPixels = 18;  // as the bar's texts

// The notices' id, after the bar's.
constexpr int NoticesId = TopBarIdsEnd;

// The accelerator's command: Ctrl+Q closes as the close box does, for a station without a window manager.
constexpr WORD QuitCommand = 100;

int runningPorts(const StationView& view)
{
    return static_cast<int>(std::ranges::count(view.ports, PortState::Running, &PortView::state));
}

}  // namespace

StationWindow::StationWindow(Station& station) : station(station)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!registerWindowClass(WindowClass, &StationWindow::procedure, ::LoadIconW(instance, MAKEINTRESOURCEW(1)), nullptr))
        failed("RegisterClassEx");
    windowBrush = ::CreateSolidBrush(WindowBackground);
    noticesBrush = ::CreateSolidBrush(colourRef(NoticeBand));
    if (!::CreateWindowExW(0, WindowClass, L"T728K station", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this)) {
        if (creationError)
            std::rethrow_exception(creationError);
        failed("CreateWindowEx");
    }
}

StationWindow::~StationWindow()
{
    tiles.clear();
    bar.reset();
    if (window)
        ::DestroyWindow(window);
    for (HBRUSH brush : {windowBrush, noticesBrush})
        if (brush)
            ::DeleteObject(brush);
}

void StationWindow::run()
{
    // The whole screen for the tiles.
    ::ShowWindow(window, SW_SHOWMAXIMIZED);
    ::UpdateWindow(window);
    ACCEL quit{FCONTROL | FVIRTKEY, 'Q', QuitCommand};
    HACCEL keys = ::CreateAcceleratorTableW(&quit, 1);
    // A scanner types into whatever has the focus: a tile's Enter must not start it mid-scan.
    dispatchMessages(window, keys, [this](const MSG& key) { return bar->scans().keyTarget(key); });
    if (keys)
        ::DestroyAcceleratorTable(keys);
}

// What escapes a handler is shown in a stop box.
LRESULT CALLBACK StationWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = windowOwner(window, message, lParam, &StationWindow::window);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return answerCatching(
        message, [&] { return self->answer(message, wParam, lParam); }, self->creationError,
        [&](const std::exception_ptr& escaped) { showStopBox(window, "t728k-station", ExceptionMessage(escaped)); });
}

LRESULT StationWindow::answer(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: onCreate(); return 0;
    case WM_SIZE: onSize(); return 0;
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(window, &client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, windowBrush);
        return 1;
    }
    case WM_TIMER: onTimer(); return 0;
    case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
    case WM_CTLCOLORSTATIC: return onStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DPICHANGED: onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_CLOSE: onClose(); return 0;
    case WM_DESTROY: ::KillTimer(window, PollTimer); ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void StationWindow::onCreate()
{
    dpi = windowDpi(window);
    bar = std::make_unique<TopBar>(window, station.ports());
    noticesLabel = makeControl(window, L"STATIC", NoticesId, SS_NOPREFIX | SS_LEFT);
    makeFonts();
    showImage(station.image());
    ::SetTimer(window, PollTimer, static_cast<UINT>(PollInterval.count()), nullptr);
    refresh();
}

void StationWindow::makeFonts()
{
    bar->setDpi(dpi);
    noticesFont = pixelFont(scaled(NoticesPixels, dpi), false);
    ::SendMessageW(noticesLabel, WM_SETFONT, reinterpret_cast<WPARAM>(noticesFont.get()), TRUE);
}

void StationWindow::onSize()
{
    layOut();
}

void StationWindow::layOut()
{
    RECT client;
    ::GetClientRect(window, &client);
    const int margin = scaled(Margin, dpi);
    const int right = client.right - margin;
    const int y = bar->layOut(client);
    int bottom = client.bottom - margin;
    if (isShown(noticesLabel)) {
        const int lines = std::max<int>(static_cast<int>(station.notices().size()), 1);
        const int height = scaled(NoticeLineHeight, dpi) * lines + margin;
        placeWindow(noticesLabel, margin, bottom - height, right - margin, height);
        bottom -= height + margin;
    }
    gridArea = {margin, y, right, std::max(bottom, y)};
    placeTiles();
}

void StationWindow::placeTiles()
{
    const int count = static_cast<int>(tiles.size());
    if (count == 0 || gridArea.right <= gridArea.left || gridArea.bottom <= gridArea.top)
        return;
    // The shared grid is in 96-DPI pixels: the area goes in at 96 DPI, the places come out scaled.
    const auto unscaled = [this](int pixels) { return ::MulDiv(pixels, LayoutDpi, static_cast<int>(dpi)); };
    const TileGridShape shape =
        tileGrid(count, unscaled(gridArea.right - gridArea.left), unscaled(gridArea.bottom - gridArea.top));
    for (int at = 0; at < count; ++at) {
        const int left = (at % shape.columns) * (shape.tileWidth + TileSpacing);
        const int top = (at / shape.columns) * (shape.tileHeight + TileSpacing);
        const RECT area = scaled(RECT{left, top, left + shape.tileWidth, top + shape.tileHeight}, dpi);
        tiles[static_cast<std::size_t>(at)]->place(
            {gridArea.left + area.left, gridArea.top + area.top, gridArea.left + area.right, gridArea.top + area.bottom});
    }
}

void StationWindow::onTimer()
{
    refresh();
}

void StationWindow::refresh()
{
    station.poll();
    if (auto image = station.image(); image != shownImage || station.standing() != shownStanding)
        showImage(std::move(image));
    const StationView view = station.view();
    if (bar->showStation(view))
        layOut();
    showPorts(view.ports);
    showNotices();
    // The tiles show every result; taken so that they do not pile up over a shift.
    station.takeResults();
    if (closing && station.stopped())
        ::DestroyWindow(window);
}

void StationWindow::showImage(std::shared_ptr<const RunImage> image)
{
    shownImage = std::move(image);
    shownStanding = station.standing();
    const std::optional<std::string> line = station.line();
    ::SetWindowTextW(window, widened(stationTitle(shownImage.get(), line)).c_str());
    bar->showImage(shownImage.get(), line, shownStanding);
    layOut();
    ::InvalidateRect(window, nullptr, TRUE);
}

void StationWindow::showPorts(const std::vector<PortView>& ports)
{
    // Ports are never dropped from the view, so a new one is inserted at its place.
    bool added = false;
    for (std::size_t at = 0; at < ports.size(); ++at) {
        if (at >= tiles.size() || tiles[at]->look().path != ports[at].path) {
            auto tile = std::make_unique<PortTile>(window);
            // Tab goes from tile to tile in port order: the window list's order.
            HWND before = at == 0 ? HWND_TOP : tiles[at - 1]->handle();
            ::SetWindowPos(tile->handle(), before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            tiles.insert(tiles.begin() + static_cast<std::ptrdiff_t>(at), std::move(tile));
            added = true;
        }
        tiles[at]->setLook(tileLook(ports[at]));
    }
    if (added)
        placeTiles();
}

void StationWindow::showNotices()
{
    // Drawn again only when a notice is new or said again.
    if (station.takeNotices().empty())
        return;
    std::string lines;
    for (const std::string& notice : station.notices())
        lines += (lines.empty() ? "" : "\r\n") + printable(notice);
    setWindowText(noticesLabel, widened(lines));
    ::ShowWindow(noticesLabel, SW_SHOWNA);
    layOut();
}

void StationWindow::onCommand(int control, int notification, HWND from)
{
    if (control == QuitCommand) {
        onClose();
        return;
    }
    if (control == ScanFieldId && notification == ScanEnded) {
        station.scan(wholeScan(bar->scans().takeText()));
        refresh();
        return;
    }
    if (notification != BN_CLICKED)
        return;
    if (control == TileStartCommand) {
        const auto tile = std::ranges::find(tiles, from, &PortTile::handle);
        if (tile != tiles.end()) {
            station.start((*tile)->look().path);
            refresh();
        }
    } else if (control == StartAllId) {
        station.startAll();
        refresh();
    } else if (control == AutoStartId) {
        station.setAutoStart(bar->autoStartChecked());
    }
}

LRESULT StationWindow::onStaticColour(HDC target, HWND control)
{
    if (HBRUSH band = bar->colour(target, control))
        return reinterpret_cast<LRESULT>(band);
    if (control == noticesLabel) {
        ::SetTextColor(target, colourRef(NoticeText));
        ::SetBkColor(target, colourRef(NoticeBand));
        return reinterpret_cast<LRESULT>(noticesBrush);
    }
    ::SetTextColor(target, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(target, WindowBackground);
    return reinterpret_cast<LRESULT>(windowBrush);
}

void StationWindow::onDpiChanged(UINT newDpi, const RECT& suggested)
{
    dpi = newDpi;
    makeFonts();
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

void StationWindow::onClose()
{
    if (closing) {
        if (station.stopped())
            ::DestroyWindow(window);
        return;  // the runs are ending; a later poll closes
    }
    const int running = runningPorts(station.view());
    if (running > 0 && !askYesNo(window, "t728k-station", closeQuestion(running)))
        return;
    closing = true;
    station.stopAll();
    if (station.stopped())
        ::DestroyWindow(window);
}
