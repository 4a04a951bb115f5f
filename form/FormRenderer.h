// How the main window's form reaches the screen: what its session reports, with
// the gauge as the form's rules leave it, and what the window shows beyond the session.
#pragma once

#include "link/Reporter.h"

#include <string_view>

// The application's title: the taskbar's text on Linux, and the title of the exception display's boxes.
inline constexpr char ApplicationTitle[] = "T728K_01_Upl";

class FormRenderer : public Reporter {
public:
    // The Connect/Disconnect button's new caption.
    virtual void connectCaption(std::string_view caption) = 0;
    // Closes the window the way its own close box does: the window asks the form
    // (Tmainform::CloseQuery) whether it closes now.
    virtual void closeWindow() = 0;
    // The default exception display: a modal stop box with the message, titled with
    // the application title; returns once the operator closes it.
    virtual void exceptionBox(std::string_view message) = 0;

protected:
    ~FormRenderer() = default;
};
