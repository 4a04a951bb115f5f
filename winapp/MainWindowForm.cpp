// What the form asks of the main window on Windows (FormRenderer): the status field, the
// gauge, the boxes, the cursor, the message pump. What Windows asks of it is in MainWindow.cpp.
#include "form/FormRenderer.h"
#include "platform/widetext/WideText.h"
#include "platform/win32/MessageBoxes.h"
#include "winapp/MainWindow.h"

// Every byte of an upload reports the same colour and text again: the field is
// repainted only when they change.
void MainWindow::statusColour(StatusColour colour)
{
    if (colour == statusFieldColour)
        return;
    statusFieldColour = colour;
    ::InvalidateRect(Edit1, nullptr, TRUE);
}

void MainWindow::statusText(std::string_view text)
{
    if (text != statusFieldText)
        ::SetWindowTextW(Edit1, widened(text).c_str());
}

// The gauge draws the form's gauge, whose rules have just applied.
void MainWindow::gaugeMaximum(int32_t)
{
    showGauge();
}

void MainWindow::gaugePosition(int32_t)
{
    showGauge();
}

void MainWindow::showGauge()
{
    const int percent = Form.CGauge1.PercentDone();
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    const RECT area = gaugeArea();
    ::InvalidateRect(window, &area, FALSE);
}

void MainWindow::messageBox(std::string_view text)
{
    showMessageBox(window, text);
}

void MainWindow::busy(bool on)
{
    hourglass = on;
    ::SetCursor(::LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

// Lets the window repaint and take clicks. A quit request is left for the message loop.
bool MainWindow::pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

// Nothing of the window's own stops a run: a close request goes to the form.
bool MainWindow::stopRequested()
{
    return false;
}

void MainWindow::connectCaption(std::string_view caption)
{
    ::SetWindowTextW(StaticText2, widened(caption).c_str());
    ::InvalidateRect(StaticText2, nullptr, FALSE);
}

// The same path as the close box's.
void MainWindow::closeWindow()
{
    ::SendMessageW(window, WM_CLOSE, 0, 0);
}

void MainWindow::exceptionBox(std::string_view message)
{
    showStopBox(window, ApplicationTitle, message);
}
