#include "platform/widgets/MessageBox.h"

#include <QMessageBox>

namespace {
MessageBoxHandler& handler()
{
    static MessageBoxHandler current;
    return current;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler replacement)
{
    handler() = std::move(replacement);
}

void ShowMessageBox(QWidget* owner, const QString& text)
{
    if (handler()) {
        handler()(text);
        return;
    }
    // No caption of its own: the title a box without one gets.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), text, QMessageBox::Ok, owner);
    // Operators paste the exact failure into their reports: a drag selects the text and
    // gives it the focus, so Ctrl+C copies it, as in the desktop's own boxes.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
