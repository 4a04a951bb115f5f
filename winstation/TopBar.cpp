/*
 * Fills, colours and arranges the controls along the top of the station window. showImage and
 * showStation change the texts and show, hide or enable controls; layOut then places them by
 * measuring the texts they hold at that moment. So layOut must follow setDpi and showImage, and
 * follows showStation when that returns true. layOut records the totals' room and whether they fit
 * it, and the next showStation checks its new text against both. colour answers the parent's
 * painting with brushes that stay owned here.
 */
#include "winstation/TopBar.h"

#include "platform/widetext/WideText.h"
#include "platform/win32/Drawing.h"
#include "platform/win32/Window.h"
#include "runs/ShownText.h"
#include "station/BarLook.h"
#include "winstation/Win32Look.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The layout at 96 DPI.
constexpr int Margin = 8;
constexpr int RowHeight = 32;
constexpr int StartAllWidth = 120, AutoStartWidth = 120;
constexpr int TextPadding = 4;  // beside a text measured to fit
constexpr int ReleasedHeight = 22;
constexpr int DatabaseHeight = 48;
constexpr int BarTextPixels = 18;  // read from a step or two away
constexpr int TotalsPixels = 24;
constexpr int ReleasedPixels = 14;
constexpr int DatabaseAwayPixels = 30;  // read from two metres, as the tiles' words

constexpr COLORREF White = RGB(0xff, 0xff, 0xff);

void setText(HWND control, const std::string& text)
{
    setWindowText(control, widened(text));
}

// How wide the control's text is as it shows it.
int shownTextWidth(HWND control)
{
    return textWidth(control, windowText(control));
}

// "14:02:11" in local time, with the date ("2027-01-04 14:02:11") where it is not today's.
std::string localTimeText(std::chrono::system_clock::time_point time)
{
    constexpr int64_t TicksPerSecond = 10'000'000;
    constexpr int64_t TicksFrom1601To1970 = 116'444'736'000'000'000;
    // FILETIME counts ticks of 100 ns from 1601 and system_clock counts from 1970, hence the
    // shift: one second after the start of 1970 is 10,000,000 + 116,444,736,000,000,000 ticks.
    // Fractions of a second are dropped, as none are shown.
    const int64_t ticks = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count() *
                              TicksPerSecond + TicksFrom1601To1970;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{}, local{}, today{};
    ::FileTimeToSystemTime(&utc, &universal);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    ::GetLocalTime(&today);
    char text[32];
    // Both dates are local, so the longer form appears once local midnight has passed, even for a
    // time only minutes ago.
    if (local.wYear == today.wYear && local.wMonth == today.wMonth && local.wDay == today.wDay)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
    else
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                      local.wHour, local.wMinute, local.wSecond);
    return text;
}

}  // namespace

// The controls start with no size, and those without WS_VISIBLE stay hidden until something shows
// them. The brush is created after the controls, so a makeControl that throws leaves no brush
// behind; the destructor would not run for a half-built object.
TopBar::TopBar(HWND parent, const PortPatterns& ports)
    : lineLabel(makeControl(parent, L"STATIC", LineId, SS_NOPREFIX | SS_CENTERIMAGE)),
      imageLabel(makeControl(parent, L"STATIC", ImageId, WS_VISIBLE | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS)),
      digestField(makeControl(parent, L"EDIT", DigestId, ES_READONLY | ES_AUTOHSCROLL)),
      releasedLabel(makeControl(parent, L"STATIC", ReleasedId, SS_NOPREFIX | SS_CENTERIMAGE)),
      portsLabel(makeControl(parent, L"STATIC", PortsId, SS_NOPREFIX | SS_CENTERIMAGE)),
      totalsLabel(makeControl(parent, L"STATIC", TotalsId, WS_VISIBLE | SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE)),
      startAllButton(makeControl(parent, L"BUTTON", StartAllId, WS_VISIBLE | BS_PUSHBUTTON)),
      autoStartBox(makeControl(parent, L"BUTTON", AutoStartId, WS_VISIBLE | BS_AUTOCHECKBOX)),
      databaseLabel(makeControl(parent, L"STATIC", DatabaseId, SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE)),
      scanRow(parent, ScanModeId, ScanFieldId, ScanNoteId),
      databaseBrush(::CreateSolidBrush(colourRef(AwayBand)))
{
    ::SendMessageW(digestField, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    setText(startAllButton, StartAllText);
    setText(autoStartBox, AutoStartText);
    setText(portsLabel, "ports " + ports.text());
    ::ShowWindow(portsLabel, ports.patterns.empty() ? SW_HIDE : SW_SHOWNA);
}

TopBar::~TopBar()
{
    // releasedBrush is null while the released label has no band.
    for (HBRUSH brush : {releasedBrush, databaseBrush})
        if (brush)
            ::DeleteObject(brush);
}

// WM_SETFONT only lends a font to a control, so the members must keep the fonts alive. Each
// assignment replaces a font that controls may still be using, which is why they are all given the
// new ones before this returns.
void TopBar::setDpi(UINT newDpi)
{
    dpi = newDpi;
    barFont = pixelFont(scaled(BarTextPixels, dpi), false);
    lineFont = pixelFont(scaled(BarTextPixels, dpi), true);
    totalsFont = pixelFont(scaled(TotalsPixels, dpi), true);
    releasedFont = pixelFont(scaled(ReleasedPixels, dpi), false);
    databaseFont = pixelFont(scaled(DatabaseAwayPixels, dpi), true);
    const auto use = [](HWND control, const OwnedFont& font) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    };
    for (HWND control : {imageLabel, digestField, portsLabel, startAllButton, autoStartBox})
        use(control, barFont);
    scanRow.setFont(barFont.get());
    use(lineLabel, lineFont);
    use(totalsLabel, totalsFont);
    use(releasedLabel, releasedFont);
    use(databaseLabel, databaseFont);
}

// Without an image the digest field is only hidden and keeps its former text, so layOut has to ask
// isShown before it places the field.
void TopBar::showImage(const RunImage* image, const std::optional<std::string>& line, const LineStanding& standing)
{
    setText(lineLabel, "line " + printable(line.value_or("")));
    ::ShowWindow(lineLabel, line ? SW_SHOWNA : SW_HIDE);
    ::ShowWindow(digestField, image ? SW_SHOWNA : SW_HIDE);
    std::string released;
    std::optional<Rgb> band;
    if (image) {
        setText(imageLabel, imageText(image->image));
        setText(digestField, image->image.sha256);
        released = releasedText(image->release, standing);
        band = releasedBand(image->release, standing);
    } else {
        setText(imageLabel, noImageText(standing));
    }
    setText(releasedLabel, released);
    // Windows does not free a brush returned for WM_CTLCOLORSTATIC, so the former one is deleted
    // here. With no band the brush becomes null, which makes colour() pass over this label.
    if (releasedBrush)
        ::DeleteObject(releasedBrush);
    releasedColour = band ? colourRef(*band) : WindowBackground;
    releasedBrush = band ? ::CreateSolidBrush(releasedColour) : nullptr;
    ::ShowWindow(releasedLabel, released.empty() ? SW_HIDE : SW_SHOWNA);
}

// New totals are measured against the room recorded by the last layOut. With a room of 300 and
// padding 4, totals growing from 290 to 295 still fit (299), but at 298 they need 302, which
// differs from totalsOnBar and asks for a new layout.
bool TopBar::showStation(const StationView& view)
{
    // Laid out again only when the totals outgrow their room on the bar, or fit it again.
    bool again = setWindowText(totalsLabel, widened(totalsText(view.totals))) &&
                 (shownTextWidth(totalsLabel) + scaled(TextPadding, dpi) <= totalsRoom.right - totalsRoom.left) !=
                     totalsOnBar;
    // An automatic check box flips itself on a click, so it can differ from the station; the
    // view's value wins.
    if (autoStartChecked() != view.autoStart)
        ::SendMessageW(autoStartBox, BM_SETCHECK, view.autoStart ? BST_CHECKED : BST_UNCHECKED, 0);
    // One waiting, startable port is enough; with an empty port list the button is disabled.
    const bool anyStartable = std::ranges::any_of(
        view.ports, [](const PortView& port) { return port.state == PortState::Waiting && tileLook(port).startable; });
    ::EnableWindow(startAllButton, anyStartable && !view.stopping);
    ::EnableWindow(autoStartBox, !view.stopping);

    const bool away = view.database && !view.database->reachable;
    // The text is renewed on each call while away, as the waiting count may change. The band spans
    // the bar whatever its text, so only its coming or going needs a layout.
    if (away)
        setText(databaseLabel, databaseAwayText(localTimeText(view.database->since), view.database->waiting));
    if (away != isShown(databaseLabel)) {
        ::ShowWindow(databaseLabel, away ? SW_SHOWNA : SW_HIDE);
        again = true;
    }
    // The scan row's call stands first: behind a true `again`, the || would skip its update.
    return scanRow.showStation(view) || again;
}

bool TopBar::autoStartChecked() const
{
    return ::SendMessageW(autoStartBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// As the Linux window's bar: the line, the image and its whole digest, the ports and the
// totals before the buttons. Under it the scans, then who released the image, and there
// too the digest and the totals where the bar has no room for them.
int TopBar::layOut(const RECT& client)
{
    const auto s = [this](int layoutPixels) { return scaled(layoutPixels, dpi); };
    const int margin = s(Margin), row = s(RowHeight), padding = s(TextPadding), fieldHeight = s(BarTextPixels + 6);
    const int right = client.right - margin;
    // The buttons are placed from the right edge and bound the rest. At 96 DPI in a client 1000
    // wide, right is 992, Auto start begins at 872 and Start all at 744, so the free space ends at
    // 736.
    const int autoStartLeft = right - s(AutoStartWidth);
    const int startAllLeft = autoStartLeft - margin - s(StartAllWidth);
    placeWindow(startAllButton, startAllLeft, margin, s(StartAllWidth), row);
    placeWindow(autoStartBox, autoStartLeft, margin, s(AutoStartWidth), row);

    int x = margin;
    const auto next = [&](HWND control, int width) {
        width = std::clamp(width, 0, startAllLeft - margin - x);
        placeWindow(control, x, margin, width, row);
        x += width + margin;
    };
    if (isShown(lineLabel))
        next(lineLabel, shownTextWidth(lineLabel) + padding);
    next(imageLabel, shownTextWidth(imageLabel) + padding);
    const int portsWidth = isShown(portsLabel) ? shownTextWidth(portsLabel) + padding : 0;
    // The edit field keeps a few pixels of its own on each side.
    const int digestWidth = shownTextWidth(digestField) + 4 * padding;
    // The digest goes on the bar only if the ports fit after it. With 436 left and ports 100 wide,
    // it may take up to 328, as 328 + 8 + 100 = 436.
    const bool digestOnBar = isShown(digestField) && digestWidth + margin + portsWidth <= startAllLeft - margin - x;
    if (digestOnBar) {
        placeWindow(digestField, x, margin + (row - fieldHeight) / 2, digestWidth, fieldHeight);
        x += digestWidth + margin;
    }
    if (isShown(portsLabel))
        next(portsLabel, portsWidth);
    // Recorded even when the totals do not fit, because showStation tests later texts against it.
    totalsRoom = {x, margin, startAllLeft - margin, margin + row};
    totalsOnBar = shownTextWidth(totalsLabel) + padding <= totalsRoom.right - totalsRoom.left;
    if (totalsOnBar)
        placeWindow(totalsLabel, totalsRoom.left, totalsRoom.top, totalsRoom.right - totalsRoom.left, row);

    // At 96 DPI this is 8 + 32 + 4 = 44, and each further row in use adds 36.
    int y = margin + row + margin / 2;
    if (scanRow.shown()) {
        scanRow.layOut(margin, y + (row - fieldHeight) / 2, right, fieldHeight, padding);
        y += row + margin / 2;
    }
    x = margin;
    const auto below = [&](HWND control, int width, int height) {
        width = std::min(width, right - x);
        placeWindow(control, x, y + (row - height) / 2, width, height);
        x += width + margin;
    };
    if (isShown(releasedLabel))
        below(releasedLabel, shownTextWidth(releasedLabel) + 2 * padding, s(ReleasedHeight));
    if (isShown(digestField) && !digestOnBar)
        below(digestField, digestWidth, fieldHeight);
    // Placed last on this row, as they take all the width that remains.
    if (!totalsOnBar)
        below(totalsLabel, right - x, row);
    // x has moved only if something was placed on this row; otherwise the row takes no height.
    if (x > margin)
        y += row + margin / 2;
    if (isShown(databaseLabel)) {
        placeWindow(databaseLabel, margin, y, right - margin, s(DatabaseHeight));
        y += s(DatabaseHeight) + margin / 2;
    }
    return y;
}

HBRUSH TopBar::colour(HDC target, HWND control) const
{
    if (HBRUSH note = scanRow.colour(target, control))
        return note;
    // The text's background colour has to match the brush, or the words would stand in a box of
    // another colour on the band.
    if (control == databaseLabel || (control == releasedLabel && releasedBrush)) {
        ::SetTextColor(target, White);
        ::SetBkColor(target, control == databaseLabel ? colourRef(AwayBand) : releasedColour);
        return control == databaseLabel ? databaseBrush : releasedBrush;
    }
    return nullptr;
}
