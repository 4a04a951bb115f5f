// The main window on Qt: it renders the form, the first front end on the core,
// one session on adapter 0, and hands the form its clicks and close requests.
#pragma once

#include "form/FormRenderer.h"
#include "form/Mainunit1.h"

#include <QColor>
#include <QWidget>
#include <string>

class QCloseEvent;
class QFrame;
class QLineEdit;
class GaugeBar;
class TStaticText;

// QWidget first, as moc requires.
class MainWindow : public QWidget, private FormRenderer {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* Owner = nullptr);

    // Controls, owned by the window.
    QFrame* Bevel2;
    QLineEdit* Edit1;
    TStaticText* StaticText5;
    TStaticText* StaticText2;
    TStaticText* StaticText1;
    GaugeBar* CGauge1;

    Tmainform Form;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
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

    // What the status field shows, whoever wrote it (the operator may type there):
    // compared without a conversion on every byte of an upload.
    std::string StatusFieldText;
    // Its text colour, kept here for the same reason: a widget's palette is resolved anew on every read.
    StatusColour StatusFieldColour = StatusColour::Lime;
};

// Status field colours.
inline const QColor StatusRed{255, 0, 0};
inline const QColor StatusLime{0, 255, 0};

// The one main window; null until it is created.
extern MainWindow* mainform;
