// The station's window on Windows, in plain Win32: polls the station a few times a
// second and renders its view as the Qt window does on Linux, the top bar over the
// grid of tiles and the station's notices below. It decides nothing itself: the
// station's core and its shared looks (station/TileLook.h, station/BarLook.h) do.
#pragma once

#include "platform/win32/Dpi.h"
#include "station/Station.h"
#include "winstation/PortTile.h"
#include "winstation/TopBar.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

class StationWindow {
public:
    // Creates the window and its controls, hidden; throws FrameworkError when Windows cannot.
    explicit StationWindow(Station& station);
    ~StationWindow();
    StationWindow(const StationWindow&) = delete;
    StationWindow& operator=(const StationWindow&) = delete;

    // Shows the window maximised and dispatches messages until it is closed.
    void run();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT answer(UINT message, WPARAM wParam, LPARAM lParam);

    // The messages the window answers.
    void onCreate();
    void onSize();
    void onTimer();
    void onCommand(int control, int notification, HWND from);
    LRESULT onStaticColour(HDC target, HWND control);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void onClose();

    // One poll of the station, and the window brought up to date.
    void refresh();
    void showImage(std::shared_ptr<const RunImage> image);
    void showPorts(const std::vector<PortView>& ports);
    void showNotices();

    void makeFonts();
    void layOut();
    void placeTiles();

    Station& station;
    HWND window = nullptr;
    std::exception_ptr creationError;  // what ended WM_CREATE
    std::unique_ptr<TopBar> bar;
    HWND noticesLabel = nullptr;
    std::vector<std::unique_ptr<PortTile>> tiles;  // in port order
    RECT gridArea{};

    UINT dpi = LayoutDpi;
    OwnedFont noticesFont;
    HBRUSH windowBrush = nullptr, noticesBrush = nullptr;

    std::shared_ptr<const RunImage> shownImage;
    LineStanding shownStanding;
    bool closing = false;  // the operator chose to stop the runs and close
};
