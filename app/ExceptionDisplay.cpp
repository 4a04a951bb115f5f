#include "app/ExceptionDisplay.h"

#include <QApplication>
#include <QMessageBox>

namespace {
ExceptionDisplayHandler& handler()
{
    static ExceptionDisplayHandler current;
    return current;
}
}  // namespace

void SetExceptionDisplayHandler(ExceptionDisplayHandler replacement)
{
    handler() = std::move(replacement);
}

void ShowExceptionBox(const QString& text)
{
    const QString title = QApplication::applicationName();
    if (handler()) {
        handler()(title, text);
        return;
    }
    // No owner: application-modal, so every window of the program waits for it.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    // Selectable like the upload's boxes, so the operator can paste the error into a report.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
