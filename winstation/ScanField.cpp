#include "winstation/ScanField.h"

#include "platform/widetext/WideText.h"
#include "platform/win32/Drawing.h"
#include "platform/win32/EditHint.h"
#include "platform/win32/EditKeys.h"
#include "station/BarLook.h"
#include "winstation/Win32Look.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr UINT_PTR SubclassId = 3;  // beside the hint's and Ctrl+A's
constexpr wchar_t Return = L'\r', Tab = L'\t';

// A scanner ends its scan with Enter or Tab: the parent takes the text. The characters
// they type are swallowed, since the single-line EDIT would beep at them.
LRESULT CALLBACK fieldEndingScans(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_TAB)) {
        ::SendMessageW(::GetParent(edit), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(edit), ScanEnded),
                       reinterpret_cast<LPARAM>(edit));
        return 0;
    }
    if (message == WM_CHAR && (wParam == Return || wParam == Tab))
        return 0;
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(edit, &fieldEndingScans, SubclassId);
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

int shownTextWidth(HWND control)
{
    return textWidth(control, windowText(control));
}

}  // namespace

ScanField::ScanField(HWND parent, int modeId, int fieldId, int noteId)
    : modeLabel(makeControl(parent, L"STATIC", modeId, SS_NOPREFIX | SS_CENTERIMAGE)),
      field(makeControl(parent, L"EDIT", fieldId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)),
      noteLabel(makeControl(parent, L"STATIC", noteId, SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS)),
      noteBrush(::CreateSolidBrush(colourRef(NoticeBand)))
{
    showHintWhileEmpty(field, widened(ScanFieldHint));
    selectAllOnCtrlA(field);
    ::SetWindowSubclass(field, &fieldEndingScans, SubclassId, 0);
}

ScanField::~ScanField()
{
    ::DeleteObject(noteBrush);
}

void ScanField::setFont(HFONT font)
{
    for (HWND control : {modeLabel, field, noteLabel})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

bool ScanField::showStation(const StationView& view)
{
    const bool scanning = view.scanMode != ScanMode::Off;
    // The mode's text sets the field's place.
    bool again = setWindowText(modeLabel, widened(scanModeText(view))) || scanning != shown();
    for (HWND control : {modeLabel, field})
        ::ShowWindow(control, scanning ? SW_SHOWNA : SW_HIDE);
    // A refusal in the words the station chose, the scan escaped; beside the field, so that it keeps its place.
    setWindowText(noteLabel, widened(view.scanNote.value_or("")));
    ::ShowWindow(noteLabel, view.scanNote ? SW_SHOWNA : SW_HIDE);
    return again;
}

bool ScanField::shown() const
{
    return isShown(field);
}

void ScanField::layOut(int left, int top, int right, int height, int padding)
{
    const int modeWidth = std::min(shownTextWidth(modeLabel) + padding, right - left);
    placeWindow(modeLabel, left, top, modeWidth, height);
    // As wide as its hint, with room for the EDIT's own margins and border.
    const int fieldLeft = left + modeWidth + padding;
    const int fieldWidth = std::min(textWidth(field, widened(ScanFieldHint)) + 6 * padding, right - fieldLeft);
    placeWindow(field, fieldLeft, top, fieldWidth, height);
    const int noteLeft = fieldLeft + fieldWidth + padding;
    placeWindow(noteLabel, noteLeft, top, right - noteLeft, height);
}

HBRUSH ScanField::colour(HDC target, HWND control) const
{
    if (control != noteLabel)
        return nullptr;
    ::SetTextColor(target, colourRef(NoticeText));
    ::SetBkColor(target, colourRef(NoticeBand));
    return noteBrush;
}

HWND ScanField::keyTarget(const MSG& key) const
{
    // The window's shortcuts (Ctrl+Q), and the keys of another window (a box) or of the field itself.
    HWND parent = ::GetParent(field);
    if (!shown() || key.hwnd == field || (key.hwnd != parent && !::IsChild(parent, key.hwnd)) ||
        ::GetKeyState(VK_CONTROL) < 0)
        return key.hwnd;
    const WPARAM pressed = key.wParam;
    const bool ending = pressed == VK_RETURN || pressed == VK_TAB;
    const bool editing = pressed == VK_BACK || pressed == VK_DELETE || pressed == VK_LEFT || pressed == VK_RIGHT;
    // With the field empty, Space and Enter are the focused tile's (Tab its way to the next),
    // and nothing is there to end or edit.
    if (::GetWindowTextLengthW(field) == 0 && (ending || editing || pressed == VK_SPACE))
        return key.hwnd;
    if (!ending && !editing && ::MapVirtualKeyW(static_cast<UINT>(pressed), MAPVK_VK_TO_CHAR) == 0)
        return key.hwnd;  // a key that types nothing: Shift, F5, the arrows up and down
    return field;
}

std::string ScanField::takeText()
{
    const std::string text = narrowed(windowText(field));
    ::SetWindowTextW(field, L"");
    return text;
}
