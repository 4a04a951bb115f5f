// t728k-station: the station's window. The command line and the image are checked before
// any window opens; what cannot be used is said on standard error, and in a box where
// there is a display, and nothing is sent.
#include "database/ConnectionString.h"
#include "platform/cli/ClosedPipes.h"
#include "platform/cli/LastResort.h"
#include "platform/driver/DriverLibrary.h"
#include "runs/ShownText.h"
#include "station/SerialScanner.h"
#include "station/StationOptions.h"
#include "stationwindow/StationWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <iostream>

namespace {

constexpr const char* ProgramName = "t728k-station";

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// What cannot be used, on standard error and in a box where there is a display.
int refuse(int argc, char** argv, const std::string& problem)
{
    std::cerr << ProgramName << ": " << problem << "\n";
    if (hasDisplay()) {
        QApplication application(argc, argv);
        QMessageBox::critical(nullptr, QString::fromLatin1(ProgramName), QString::fromStdString(problem));
    }
    return StationUsage;
}

int runStation(int argc, char** argv)
{
    surviveClosedPipes();
    const auto parsed = parseStationCommandLine(argc, argv);
    if (const auto* early = std::get_if<StationEarlyExit>(&parsed)) {
        (early->toStandardError ? std::cerr : std::cout) << early->text;
        return early->status;
    }
    const auto& options = std::get<StationOptions>(parsed);
    if (const auto warning = options.db ? passwordWarning(*options.db) : std::nullopt)
        std::cerr << ProgramName << ": " << *warning << "\n";
    if (!installDriver(ProgramName, options.driver))
        return StationUsage;

    auto opened = Station::open(
        {.imagePath = options.image, .logPath = options.log, .database = options.db, .ports = options.ports,
         .line = options.line, .scanMode = options.scans.mode, .serialPattern = options.scans.pattern});
    if (const auto* problem = std::get_if<std::string>(&opened))
        return refuse(argc, argv, *problem);
    const std::unique_ptr<Station> station = std::move(std::get<std::unique_ptr<Station>>(opened));
    // Goes before the station it hands the scans to.
    auto scanner = SerialScanner::open(*station, options.scans);
    if (const auto* problem = std::get_if<std::string>(&scanner))
        return refuse(argc, argv, *problem);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProgramName));
    QApplication::setDesktopFileName(QString::fromLatin1(ProgramName));
    StationWindow window(*station);
    // The whole screen for the tiles; set first, since without a window manager nothing maximises.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    application.exec();

    // The window is gone: what the database did not get goes to standard error.
    station->finishRecords();
    for (const std::string& notice : station->takeNotices())
        std::cerr << ProgramName << ": " << printable(notice) << "\n";
    return StationClosed;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions(ProgramName, StationBroken, [&] { return runStation(argc, argv); });
}
