// The main window: the first front end on the core, one session on adapter 0.
#pragma once

#include "link/Reporter.h"
#include "upload/Session.h"

#include <QColor>
#include <QWidget>
#include <string>

class QCloseEvent;
class QFrame;
class QLineEdit;
class TCGauge;
class TStaticText;

// What the framework passes to the close handler.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// QWidget first, as moc requires; the session's state and operations are the window's own members.
class Tmainform : public QWidget, private Reporter, public Session {
    Q_OBJECT

public:
    explicit Tmainform(QWidget* Owner = nullptr);

    // Controls, owned by the window.
    QFrame* Bevel2;
    QLineEdit* Edit1;
    TStaticText* StaticText5;
    TStaticText* StaticText2;
    TStaticText* StaticText1;
    TCGauge* CGauge1;

    // Event handlers.
    void FormClose(QObject* Sender, TCloseAction& Action);
    void StaticText1Click(QObject* Sender);
    void StaticText5Click(QObject* Sender);
    void StaticText2Click(QObject* Sender);

    // The link's connection control; the toggle's caption offers what a click does next.
    void ConnectDisconnect();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // How the session shows itself: the status field, the gauge, message boxes, the cursor.
    void statusColour(StatusColour colour) override;
    void statusText(std::string_view text) override;
    void gaugeMaximum(int32_t maximum) override;
    void gaugePosition(int32_t position) override;
    void messageBox(std::string_view text) override;
    void busy(bool hourglass) override;
    bool pump() override;
    bool stopRequested() override;

    // What the status field shows, whoever wrote it (the operator may type there):
    // compared without a conversion on every byte of an upload.
    std::string StatusFieldText;
    // Its text colour, kept here for the same reason: a widget's palette is resolved anew on every read.
    StatusColour StatusFieldColour = StatusColour::Lime;
    bool UploadRunning = false;  // a Send File sequence is in progress
    bool ClosePending = false;   // a close request arrived during the sequence
};

// Status field colours.
inline const QColor StatusRed{255, 0, 0};
inline const QColor StatusLime{0, 255, 0};

// The one main window; null until it is created.
extern Tmainform* mainform;
