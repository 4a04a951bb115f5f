// The station window's top bar in plain Win32, as the Qt window's: the line, the image
// and its SHA-256, the ports, the totals, Start all and Auto start; under them the
// scans (winstation/ScanField.h), who released the image, and the band while the
// database is away. Its controls are the
// parent's children, answered by the parent (their ids below); the texts and colours
// come from station/BarLook.h.
#pragma once

#include "platform/win32/Dpi.h"
#include "releases/LineImage.h"
#include "runs/PortPatterns.h"
#include "runs/RunImage.h"
#include "station/StationView.h"
#include "winstation/ScanField.h"

#include <windows.h>

#include <optional>
#include <string>

// The controls' ids, for the parent's WM_COMMAND.
enum TopBarControl : int {
    LineId = 1, ImageId, DigestId, ReleasedId, PortsId, TotalsId, StartAllId, AutoStartId, DatabaseId, ScanModeId,
    ScanFieldId, ScanNoteId, TopBarIdsEnd
};

class TopBar {
public:
    // Makes the controls in `parent`; throws FrameworkError when Windows cannot.
    TopBar(HWND parent, const PortPatterns& ports);
    ~TopBar();
    TopBar(const TopBar&) = delete;
    TopBar& operator=(const TopBar&) = delete;

    // Fonts made for the window's DPI; lay it out after.
    void setDpi(UINT newDpi);
    void showImage(const RunImage* image, const std::optional<std::string>& line, const LineStanding& standing);
    // Whether the bar must be laid out again.
    bool showStation(const StationView& view);
    // Places the controls across the top of `client`; the y under the bar.
    int layOut(const RECT& client);
    // WM_CTLCOLORSTATIC's answer for the bands: their brush, or null for any other control.
    HBRUSH colour(HDC target, HWND control) const;
    bool autoStartChecked() const;
    ScanField& scans() { return scanRow; }

private:
    HWND lineLabel, imageLabel, digestField, releasedLabel, portsLabel, totalsLabel, startAllButton, autoStartBox,
        databaseLabel;
    ScanField scanRow;
    UINT dpi = LayoutDpi;
    OwnedFont barFont, lineFont, totalsFont, releasedFont, databaseFont;
    HBRUSH releasedBrush = nullptr, databaseBrush = nullptr;
    COLORREF releasedColour = 0;
    RECT totalsRoom{};         // on the bar, between the image's facts and the buttons
    bool totalsOnBar = false;  // else on the row under it
};
