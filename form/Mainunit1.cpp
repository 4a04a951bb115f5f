#include "form/Mainunit1.h"

#include "form/ExceptionMessage.h"
#include "upload/ImageFile.h"

#include <exception>

namespace {
constexpr int GaugeStartMaximum = 227;

// The image file as last loaded: the one window loads it anew on each run.
uint8_t ImageFileBuffer[ImageBufferSize];

// A flag set for a scope, and cleared however the scope is left.
class RaisedFor {
public:
    explicit RaisedFor(bool& flag) : flag(flag) { flag = true; }
    ~RaisedFor() { flag = false; }
    RaisedFor(const RaisedFor&) = delete;
    RaisedFor& operator=(const RaisedFor&) = delete;

private:
    bool& flag;
};
}  // namespace

Tmainform::Tmainform(FormRenderer& renderer) : Session(static_cast<Reporter&>(*this)), renderer(renderer)
{
    CGauge1.SetMaxValue(GaugeStartMaximum);
}

void Tmainform::FormClose(TObject*, TCloseAction&)
{
    CloseUsbOnExit();
}

void Tmainform::StaticText5Click(TObject*)
{
    renderer.closeWindow();
}

void Tmainform::StaticText2Click(TObject*)
{
    // The link stays as it is while an upload uses it.
    if (UploadRunning)
        return;
    ConnectDisconnect();
}

void Tmainform::ConnectDisconnect()
{
    const bool wasConnected = Connected;
    Session::ConnectDisconnect();
    if (wasConnected)
        renderer.connectCaption(ConnectCaption);
    else if (Connected)
        renderer.connectCaption(DisconnectCaption);
}

void Tmainform::StaticText1Click(TObject*)
{
    // The run's event pumps deliver clicks: a second run would interleave its frames with this one's.
    if (UploadRunning)
        return;
    {
        const RaisedFor running(UploadRunning);
        UploadSequence([] { return loadImageFile(ImageFileName, ImageFileBuffer); });
    }
    // A close request waited for the run to unwind.
    if (ClosePending) {
        ClosePending = false;
        renderer.closeWindow();
    }
}

bool Tmainform::CloseQuery(TObject* Sender)
{
    // A running upload is stopped first; it closes the window once it has unwound.
    if (UploadRunning) {
        ClosePending = true;
        return false;
    }
    TCloseAction Action = caHide;
    FormClose(Sender, Action);
    return true;
}

void Tmainform::Dispatch(void (Tmainform::*handler)(TObject*), TObject* Sender)
{
    std::exception_ptr escaped;
    try {
        (this->*handler)(Sender);
    } catch (...) {
        escaped = std::current_exception();
    }
    // Shown outside the handler: the box runs an event loop of its own.
    if (escaped)
        renderer.exceptionBox(ExceptionMessage(escaped));
}

void Tmainform::statusColour(StatusColour colour)
{
    renderer.statusColour(colour);
}

void Tmainform::statusText(std::string_view text)
{
    renderer.statusText(text);
}

void Tmainform::gaugeMaximum(int32_t maximum)
{
    CGauge1.SetMaxValue(maximum);
    renderer.gaugeMaximum(CGauge1.MaxValue());
}

void Tmainform::gaugePosition(int32_t position)
{
    CGauge1.SetProgress(position);
    renderer.gaugePosition(CGauge1.Progress());
}

void Tmainform::messageBox(std::string_view text)
{
    renderer.messageBox(text);
}

void Tmainform::busy(bool hourglass)
{
    renderer.busy(hourglass);
}

// Once a close request waits for the run to stop, no further frame is sent.
bool Tmainform::pump()
{
    return renderer.pump() && !ClosePending;
}

bool Tmainform::stopRequested()
{
    return ClosePending || renderer.stopRequested();
}
