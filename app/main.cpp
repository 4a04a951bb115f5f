#include "app/Application.h"
#include "app/MainWindow.h"
#include "form/WindowDriver.h"

namespace {
// As every program's usage error: the driver library chosen cannot be used.
constexpr int DriverUnusable = 2;
}  // namespace

int main(int argc, char** argv)
{
    // Before Qt takes its own options from the arguments.
    if (!InstallWindowDriver(argc, argv, tellingOnStandardError("t728k-upl")))
        return DriverUnusable;
    Application application(argc, argv);
    try {
        const std::unique_ptr<MainWindow> form = CreateForm(mainform);
        application.Run(*form);
    } catch (...) {
        Application::ShowException(std::current_exception());
    }
    return 0;
}
