// The default exception display: a stop box titled with the application title.
#pragma once

#include <QString>
#include <functional>

using ExceptionDisplayHandler = std::function<void(const QString& title, const QString& text)>;

// Shows the text in a modal box with a stop icon and an OK button, titled with
// the application title, and returns when the operator closes it.
void ShowExceptionBox(const QString& text);

// Replaces how the box is shown (tests record it); an empty handler restores the box.
void SetExceptionDisplayHandler(ExceptionDisplayHandler handler);
