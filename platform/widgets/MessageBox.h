// The modal message box of the upload steps: the text and an OK button.
#pragma once

#include <QString>
#include <functional>

class QWidget;

using MessageBoxHandler = std::function<void(const QString& text)>;

// Shows the text modally over the owner and returns when the operator closes it.
void ShowMessageBox(QWidget* owner, const QString& text);

// Replaces how message boxes are shown (tests record them); an empty handler
// restores the modal box.
void SetMessageBoxHandler(MessageBoxHandler handler);
