#include "form/ExceptionMessage.h"
#include "form/FormRenderer.h"
#include "form/WindowDriver.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/win32/MessageBoxes.h"
#include "winapp/MainWindow.h"

#include <exception>
#include <memory>

namespace {
// As every program's usage error: the driver library chosen cannot be used.
constexpr int DriverUnusable = 2;
}  // namespace

int main(int argc, char** argv)
{
    // A window program has no console to tell on: the reason in a box of its own.
    Utf8Arguments arguments(argc, argv);
    if (!InstallWindowDriver(arguments.count(), arguments.values(),
                             [](const std::string& reason) { showStopBox(nullptr, "t728k-upl", reason); }))
        return DriverUnusable;
    try {
        const auto form = std::make_unique<MainWindow>();
        form->Run();
    } catch (...) {
        showStopBox(nullptr, ApplicationTitle, ExceptionMessage(std::current_exception()));
    }
    return 0;
}
