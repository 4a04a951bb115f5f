// The application object: names the program, runs the event loop and shows
// every exception that escapes an event handler or start-up.
#pragma once

#include "form/FormRenderer.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <new>

class Application : public QApplication {
    Q_OBJECT

public:
    // Qt takes its own options from the arguments; the program reads none.
    Application(int& argc, char** argv);

    // An exception that escapes the event's handler is shown, that handler is
    // abandoned, and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the main window centred on its screen and dispatches events until it closes.
    void Run(QWidget& mainForm);

    // The default exception display: a framework error's message, anything else
    // with an empty one.
    static void ShowException(const std::exception_ptr& exception);
};

// Creates the main window: `reference` names it before its own construction
// runs, and is null again when that construction throws.
template <class Form>
std::unique_ptr<Form> CreateForm(Form*& reference)
{
    void* memory = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(memory);
    try {
        return std::unique_ptr<Form>(new (memory) Form());
    } catch (...) {
        reference = nullptr;
        ::operator delete(memory);
        throw;
    }
}
