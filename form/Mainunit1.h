// The main window's form: what its handlers decide, for whichever window renders it.
#pragma once

#include "form/FormRenderer.h"
#include "form/TCGauge.h"
#include "upload/Session.h"

#include <string_view>

// The control or window that raised an event, as its window knows it: each handler
// takes it and ignores it.
using TObject = void;
// What the framework passes to the close handler.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The Connect/Disconnect button offers what its next click does.
inline constexpr std::string_view ConnectCaption = "   Connect";
inline constexpr std::string_view DisconnectCaption = " Disconnect";

// The session's state and operations are the form's own members. The form
// reports through itself: the gauge's rules and a close request waiting for the
// run apply before the renderer shows anything.
class Tmainform : private Reporter, public Session {
public:
    // Calls nothing of the renderer: a window builds its controls after its form.
    explicit Tmainform(FormRenderer& renderer);

    TCGauge CGauge1;  // the gauge's values; the window draws its percentage

    // Event handlers.
    void FormClose(TObject* Sender, TCloseAction& Action);
    void StaticText1Click(TObject* Sender);
    void StaticText5Click(TObject* Sender);
    void StaticText2Click(TObject* Sender);

    // The link's connection control; the button's caption follows the link.
    void ConnectDisconnect();

    // A request to close the window, by Exit or by the window's own means: true
    // when the window closes now, FormClose done; false during an upload, and the
    // window is closed once the run has stopped. `Sender`: the window.
    bool CloseQuery(TObject* Sender);

    // Runs an event's handler as the framework's event loop does: an exception that
    // escapes it abandons the handler and is shown by the exception display.
    void Dispatch(void (Tmainform::*handler)(TObject*), TObject* Sender);

private:
    void statusColour(StatusColour colour) override;
    void statusText(std::string_view text) override;
    void gaugeMaximum(int32_t maximum) override;
    void gaugePosition(int32_t position) override;
    void messageBox(std::string_view text) override;
    void busy(bool hourglass) override;
    bool pump() override;
    bool stopRequested() override;

    FormRenderer& renderer;
    bool UploadRunning = false;  // a Send File sequence is in progress
    bool ClosePending = false;   // a close request arrived during the sequence
};
