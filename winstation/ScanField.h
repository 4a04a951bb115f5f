// The top bar's scans in plain Win32, as the Qt window's: the mode in force and the scan
// waiting ("scans required, next module: M-0001"), the scan field (an EDIT with the grey
// hint) and why the last scan was not taken, in the notices' colours; all hidden where the
// station takes no scans. Every key typed into the window goes to the field first
// (keyTarget), so that a scanner's Enter ends its scan and never starts the focused tile.
// Its controls are the parent's children; the texts and colours come from station/BarLook.h.
#pragma once

#include "platform/win32/Dpi.h"
#include "station/StationView.h"

#include <windows.h>

#include <string>

// The field's WM_COMMAND notification to the parent: Enter or Tab ended a scan.
inline constexpr WORD ScanEnded = 0x8001;

class ScanField {
public:
    // Makes the controls in `parent`, hidden; throws FrameworkError when Windows cannot.
    ScanField(HWND parent, int modeId, int fieldId, int noteId);
    ~ScanField();
    ScanField(const ScanField&) = delete;
    ScanField& operator=(const ScanField&) = delete;

    void setFont(HFONT font);
    // Whether the row must be laid out again.
    bool showStation(const StationView& view);
    bool shown() const;
    // Places the row from `left` to `right` at `top`, `height` high, the padding beside its texts.
    void layOut(int left, int top, int right, int height, int padding);
    // WM_CTLCOLORSTATIC's answer for the refusal: its brush, or null for any other control.
    HBRUSH colour(HDC target, HWND control) const;

    // Where a key pressed in one of the parent's children goes: to the field, unless it is
    // a shortcut, or the focused tile's own key (Space, Enter) while the field is empty.
    HWND keyTarget(const MSG& key) const;
    // The field's text, as typed; the field is emptied.
    std::string takeText();

private:
    HWND modeLabel, field, noteLabel;
    HBRUSH noteBrush;
};
