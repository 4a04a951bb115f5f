// The main window on Windows, in plain Win32: it renders the form as the Qt
// window does on Linux, and hands the form its clicks and close requests. It
// decides nothing itself.
#pragma once

#include "form/FormRenderer.h"
#include "form/Mainunit1.h"
#include "platform/win32/Dpi.h"

#include <windows.h>

#include <exception>
#include <string>

class MainWindow : private FormRenderer {
public:
    // Creates the window and its controls, hidden; throws FrameworkError when Windows cannot.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window centred on its screen and dispatches messages until it is closed.
    void Run();

    Tmainform Form;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT answer(UINT message, WPARAM wParam, LPARAM lParam);

    // The messages the window answers.
    void onCreate();
    void onPaint();
    void onCommand(int control, int notification);
    LRESULT onEditColour(HDC target);
    void onDrawItem(const DRAWITEMSTRUCT& item);
    bool onSetCursor();
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void onClose();

    void layOut();
    RECT gaugeArea() const;

    // FormRenderer.
    void statusColour(StatusColour colour) override;
    void statusText(std::string_view text) override;
    void gaugeMaximum(int32_t maximum) override;
    void gaugePosition(int32_t position) override;
    void messageBox(std::string_view text) override;
    void busy(bool hourglass) override;
    bool pump() override;
    bool stopRequested() override;
    void connectCaption(std::string_view caption) override;
    void closeWindow() override;
    void exceptionBox(std::string_view message) override;

    void showGauge();

    HWND window = nullptr;
    std::exception_ptr creationError;  // what ended WM_CREATE
    // Controls, owned by the window.
    HWND Edit1 = nullptr;
    HWND StaticText5 = nullptr;
    HWND StaticText2 = nullptr;
    HWND StaticText1 = nullptr;

    UINT dpi = LayoutDpi;
    OwnedFont formFont;    // the window's, the status field's and the gauge's text
    OwnedFont buttonFont;  // the static-text buttons'

    int shownPercent = 0;  // what the gauge shows
    bool hourglass = false;
    // What the status field shows, whoever wrote it (the operator may type there):
    // compared without a conversion on every byte of an upload.
    std::string statusFieldText;
    StatusColour statusFieldColour = StatusColour::Lime;
};
