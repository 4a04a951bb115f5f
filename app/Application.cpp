#include "app/Application.h"

#include "app/ExceptionDisplay.h"
#include "form/ExceptionMessage.h"
#include "platform/widgets/ClassicStyle.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {
// The upload pumps the events after every byte it sends and verifies. Qt's own
// event dispatcher does that in about half the time of the GLib one, which
// nothing in this window needs; it must be chosen before the application exists.
int& withQtEventDispatcher(int& argc)
{
    qputenv("QT_NO_GLIB", "1");
    return argc;
}
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(withQtEventDispatcher(argc), argv)
{
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setDesktopFileName(QStringLiteral("t728k-upl"));
    // The window is drawn in the classic 3D look its edges and bevels are made for.
    // The application owns the style from here and deletes it at exit, which the
    // analyzer cannot see.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    setStyle(new ClassicStyle);
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

bool Application::notify(QObject* receiver, QEvent* event)
{
    std::exception_ptr escaped;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        escaped = std::current_exception();
    }
    // Shown outside the handler: the box runs an event loop of its own.
    ShowException(escaped);
    return false;
}

void Application::Run(QWidget& mainForm)
{
    // The client area is centred: the frame is not known before the window is shown.
    mainForm.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, mainForm.size(),
                                             mainForm.screen()->availableGeometry()));
    mainForm.show();
    exec();
}

void Application::ShowException(const std::exception_ptr& exception)
{
    ShowExceptionBox(QString::fromStdString(ExceptionMessage(exception)));
}
