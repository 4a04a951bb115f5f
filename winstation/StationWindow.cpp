#include "winstation/StationWindow.h"

#include "form/ExceptionMessage.h"
#include "form/FrameworkError.h"
#include "platform/widetext/WideText.h"
#include "platform/win32/Drawing.h"
#include "platform/win32/MessageBoxes.h"
#include "platform/win32/WindowOwner.h"
#include "runs/ShownText.h"
#include "station/BarLook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr wchar_t WindowClass[] = L"T728KStation";
constexpr UINT_PTR PollTimer = 1;

// The layout at 96 DPI.
constexpr int Margin = 8;
constexpr int RowHeight = 32;
constexpr int StartAllWidth = 120, AutoStartWidth = 120;
constexpr int TextPadding = 4;  // beside a text measured to fit
constexpr int ReleasedHeight = 22;
constexpr int DatabaseHeight = 48;
constexpr int NoticeLineHeight = 20;
constexpr int BarTextPixels = 18;  // read from a step or two away
constexpr int TotalsPixels = 24;
constexpr int ReleasedPixels = 14;
constexpr int DatabaseAwayPixels = 30;  // read from two metres, as the tiles' words

constexpr COLORREF Background = RGB(0xef, 0xef, 0xef);
constexpr COLORREF White = RGB(0xff, 0xff, 0xff);

// Control ids, for WM_COMMAND.
enum Control : int { LineId = 1, ImageId, DigestId, ReleasedId, PortsId, TotalsId, StartAllId, AutoStartId, DatabaseId, NoticesId };

// The accelerator's command: Ctrl+Q closes as the close box does, for a station without a window manager.
constexpr WORD QuitCommand = 100;

COLORREF colourRef(Rgb rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

[[noreturn]] void failed(const char* what)
{
    throw FrameworkError(std::string(what) + " failed (" + std::to_string(::GetLastError()) + ")");
}

int runningPorts(const StationView& view)
{
    return static_cast<int>(std::ranges::count(view.ports, PortState::Running, &PortView::state));
}

// "14:02:11" in local time, with the date ("2027-01-04 14:02:11") where it is not today's.
std::string localTimeText(std::chrono::system_clock::time_point time)
{
    constexpr int64_t TicksPerSecond = 10'000'000;
    constexpr int64_t TicksFrom1601To1970 = 116'444'736'000'000'000;
    const int64_t ticks = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count() *
                              TicksPerSecond + TicksFrom1601To1970;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{}, local{}, today{};
    ::FileTimeToSystemTime(&utc, &universal);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    ::GetLocalTime(&today);
    char text[32];
    if (local.wYear == today.wYear && local.wMonth == today.wMonth && local.wDay == today.wDay)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
    else
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                      local.wHour, local.wMinute, local.wSecond);
    return text;
}

void place(HWND control, int x, int y, int width, int height)
{
    ::MoveWindow(control, x, y, std::max(width, 0), std::max(height, 0), TRUE);
}

bool shown(HWND control)
{
    return ::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE;
}

std::wstring textOf(HWND control)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// How wide the control's text is as it shows it.
int shownTextWidth(HWND control)
{
    return textWidth(control, textOf(control));
}

}  // namespace

StationWindow::StationWindow(Station& station) : station(station)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &StationWindow::procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WindowClass;
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        failed("RegisterClassEx");
    windowBrush = ::CreateSolidBrush(Background);
    databaseBrush = ::CreateSolidBrush(colourRef(AwayBand));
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
    if (window)
        ::DestroyWindow(window);
    for (HBRUSH brush : {windowBrush, releasedBrush, databaseBrush, noticesBrush})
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
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (keys && window && ::TranslateAcceleratorW(window, keys, &message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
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

HWND StationWindow::control(const wchar_t* windowClass, int id, DWORD style)
{
    HWND made = ::CreateWindowExW(0, windowClass, L"", WS_CHILD | style, 0, 0, 0, 0, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!made)
        failed("CreateWindowEx");
    return made;
}

void StationWindow::onCreate()
{
    dpi = windowDpi(window);
    lineLabel = control(L"STATIC", LineId, SS_NOPREFIX | SS_CENTERIMAGE);
    imageLabel = control(L"STATIC", ImageId, WS_VISIBLE | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS);
    digestField = control(L"EDIT", DigestId, ES_READONLY | ES_AUTOHSCROLL);
    releasedLabel = control(L"STATIC", ReleasedId, SS_NOPREFIX | SS_CENTERIMAGE);
    portsLabel = control(L"STATIC", PortsId, SS_NOPREFIX | SS_CENTERIMAGE);
    totalsLabel = control(L"STATIC", TotalsId, WS_VISIBLE | SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE);
    startAllButton = control(L"BUTTON", StartAllId, WS_VISIBLE | BS_PUSHBUTTON);
    autoStartBox = control(L"BUTTON", AutoStartId, WS_VISIBLE | BS_AUTOCHECKBOX);
    databaseLabel = control(L"STATIC", DatabaseId, SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE);
    noticesLabel = control(L"STATIC", NoticesId, SS_NOPREFIX | SS_LEFT);
    ::SendMessageW(digestField, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    setText(startAllButton, StartAllText);
    setText(autoStartBox, AutoStartText);
    const PortPatterns& ports = station.ports();
    setText(portsLabel, "ports " + ports.text());
    ::ShowWindow(portsLabel, ports.patterns.empty() ? SW_HIDE : SW_SHOWNA);
    makeFonts();
    showImage(station.image());
    ::SetTimer(window, PollTimer, static_cast<UINT>(PollInterval.count()), nullptr);
    refresh();
}

void StationWindow::makeFonts()
{
    barFont = pixelFont(scaled(BarTextPixels, dpi), false);
    lineFont = pixelFont(scaled(BarTextPixels, dpi), true);
    totalsFont = pixelFont(scaled(TotalsPixels, dpi), true);
    releasedFont = pixelFont(scaled(ReleasedPixels, dpi), false);
    databaseFont = pixelFont(scaled(DatabaseAwayPixels, dpi), true);
    const auto use = [](HWND control, const OwnedFont& font) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    };
    for (HWND control : {imageLabel, digestField, portsLabel, startAllButton, autoStartBox, noticesLabel})
        use(control, barFont);
    use(lineLabel, lineFont);
    use(totalsLabel, totalsFont);
    use(releasedLabel, releasedFont);
    use(databaseLabel, databaseFont);
}

// Set only when it differs: a control repaints whenever its text is set.
bool StationWindow::setText(HWND control, const std::string& text)
{
    const std::wstring wide = widened(text);
    if (wide == textOf(control))
        return false;
    ::SetWindowTextW(control, wide.c_str());
    return true;
}

void StationWindow::onSize()
{
    layOut();
}

// The bar as the Linux window's: the line, the image and its whole digest, the ports and
// the totals before the buttons. Under it who released the image, and there too the
// digest and the totals where the bar has no room for them.
void StationWindow::layOut()
{
    RECT client;
    ::GetClientRect(window, &client);
    const auto s = [this](int layoutPixels) { return scaled(layoutPixels, dpi); };
    const int margin = s(Margin), row = s(RowHeight), padding = s(TextPadding), fieldHeight = s(BarTextPixels + 6);
    const int right = client.right - margin;
    const int autoStartLeft = right - s(AutoStartWidth);
    const int startAllLeft = autoStartLeft - margin - s(StartAllWidth);
    place(startAllButton, startAllLeft, margin, s(StartAllWidth), row);
    place(autoStartBox, autoStartLeft, margin, s(AutoStartWidth), row);

    int x = margin;
    const auto next = [&](HWND control, int width) {
        width = std::clamp(width, 0, startAllLeft - margin - x);
        place(control, x, margin, width, row);
        x += width + margin;
    };
    if (shown(lineLabel))
        next(lineLabel, shownTextWidth(lineLabel) + padding);
    next(imageLabel, shownTextWidth(imageLabel) + padding);
    const int portsWidth = shown(portsLabel) ? shownTextWidth(portsLabel) + padding : 0;
    // The edit field keeps a few pixels of its own on each side.
    const int digestWidth = shownTextWidth(digestField) + 4 * padding;
    const bool digestOnBar = shown(digestField) && digestWidth + margin + portsWidth <= startAllLeft - margin - x;
    if (digestOnBar) {
        place(digestField, x, margin + (row - fieldHeight) / 2, digestWidth, fieldHeight);
        x += digestWidth + margin;
    }
    if (shown(portsLabel))
        next(portsLabel, portsWidth);
    totalsRoom = {x, margin, startAllLeft - margin, margin + row};
    totalsOnBar = shownTextWidth(totalsLabel) + padding <= totalsRoom.right - totalsRoom.left;
    if (totalsOnBar)
        place(totalsLabel, totalsRoom.left, totalsRoom.top, totalsRoom.right - totalsRoom.left, row);

    int y = margin + row + margin / 2;
    x = margin;
    const auto below = [&](HWND control, int width, int height) {
        width = std::min(width, right - x);
        place(control, x, y + (row - height) / 2, width, height);
        x += width + margin;
    };
    if (shown(releasedLabel))
        below(releasedLabel, shownTextWidth(releasedLabel) + 2 * padding, s(ReleasedHeight));
    if (shown(digestField) && !digestOnBar)
        below(digestField, digestWidth, fieldHeight);
    if (!totalsOnBar)
        below(totalsLabel, right - x, row);
    if (x > margin)
        y += row + margin / 2;
    if (shown(databaseLabel)) {
        place(databaseLabel, margin, y, right - margin, s(DatabaseHeight));
        y += s(DatabaseHeight) + margin / 2;
    }
    int bottom = client.bottom - margin;
    if (shown(noticesLabel)) {
        const int lines = std::max<int>(static_cast<int>(station.notices().size()), 1);
        const int height = s(NoticeLineHeight) * lines + margin;
        place(noticesLabel, margin, bottom - height, right - margin, height);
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
    showBar(view);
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
    setText(lineLabel, "line " + printable(line.value_or("")));
    ::ShowWindow(lineLabel, line ? SW_SHOWNA : SW_HIDE);
    ::SetWindowTextW(window, widened(stationTitle(shownImage.get(), line)).c_str());
    ::ShowWindow(digestField, shownImage ? SW_SHOWNA : SW_HIDE);
    std::string released;
    std::optional<Rgb> band;
    if (shownImage) {
        setText(imageLabel, imageText(shownImage->image));
        setText(digestField, shownImage->image.sha256);  // the whole digest, its start in view
        released = releasedText(shownImage->release, shownStanding);
        band = releasedBand(shownImage->release, shownStanding);
    } else {
        setText(imageLabel, noImageText(shownStanding));
    }
    setText(releasedLabel, released);
    if (releasedBrush)
        ::DeleteObject(releasedBrush);
    releasedColour = band ? colourRef(*band) : Background;
    releasedBrush = band ? ::CreateSolidBrush(releasedColour) : nullptr;
    ::ShowWindow(releasedLabel, released.empty() ? SW_HIDE : SW_SHOWNA);
    layOut();
    ::InvalidateRect(window, nullptr, TRUE);
}

void StationWindow::showBar(const StationView& view)
{
    // Laid out again only when the totals outgrow their room on the bar, or fit it again.
    if (setText(totalsLabel, totalsText(view.totals)) &&
        (shownTextWidth(totalsLabel) + scaled(TextPadding, dpi) <= totalsRoom.right - totalsRoom.left) != totalsOnBar)
        layOut();
    const bool checked = ::SendMessageW(autoStartBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != view.autoStart)
        ::SendMessageW(autoStartBox, BM_SETCHECK, view.autoStart ? BST_CHECKED : BST_UNCHECKED, 0);
    const bool anyStartable = std::ranges::any_of(
        view.ports, [](const PortView& port) { return port.state == PortState::Waiting && !port.held; });
    ::EnableWindow(startAllButton, anyStartable && !view.stopping);
    ::EnableWindow(autoStartBox, !view.stopping);

    const bool away = view.database && !view.database->reachable;
    if (away)
        setText(databaseLabel, databaseAwayText(localTimeText(view.database->since), view.database->waiting));
    if (away != shown(databaseLabel)) {
        ::ShowWindow(databaseLabel, away ? SW_SHOWNA : SW_HIDE);
        layOut();
    }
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
    setText(noticesLabel, lines);
    ::ShowWindow(noticesLabel, SW_SHOWNA);
    layOut();
}

void StationWindow::onCommand(int control, int notification, HWND from)
{
    if (control == QuitCommand) {
        onClose();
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
        station.setAutoStart(::SendMessageW(autoStartBox, BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
}

LRESULT StationWindow::onStaticColour(HDC target, HWND control)
{
    if (control == databaseLabel || (control == releasedLabel && releasedBrush)) {
        ::SetTextColor(target, White);
        ::SetBkColor(target, control == databaseLabel ? colourRef(AwayBand) : releasedColour);
        return reinterpret_cast<LRESULT>(control == databaseLabel ? databaseBrush : releasedBrush);
    }
    if (control == noticesLabel) {
        ::SetTextColor(target, colourRef(NoticeText));
        ::SetBkColor(target, colourRef(NoticeBand));
        return reinterpret_cast<LRESULT>(noticesBrush);
    }
    ::SetTextColor(target, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(target, Background);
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
