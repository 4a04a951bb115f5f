// t728k-station.exe: the station's window on Windows. The command line and the image
// are checked before any window opens; what cannot be used is said on standard error
// and in a box, and nothing is sent.
#include "database/ConnectionString.h"
#include "form/ExceptionMessage.h"
#include "platform/cli/LastResort.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/win32/MessageBoxes.h"
#include "runs/ShownText.h"
#include "station/SerialScanner.h"
#include "station/StationOptions.h"
#include "winstation/StationWindow.h"

#include <windows.h>

#include <iostream>

namespace {

constexpr const char* ProgramName = "t728k-station";

// A window program may have no console: a problem goes to standard error and into a box.
void tell(const std::string& problem)
{
    std::cerr << ProgramName << ": " << problem << "\n";
    showStopBox(nullptr, ProgramName, problem);
}

// Started from Explorer or a shortcut, a window program's standard output goes nowhere.
bool hasStandardOutput()
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE;
}

int runStation(int argc, char** argv)
{
    const auto parsed = parseStationCommandLine(argc, argv);
    if (const auto* early = std::get_if<StationEarlyExit>(&parsed)) {
        (early->toStandardError ? std::cerr : std::cout) << early->text << std::flush;
        // The help and the version where they can be read, a usage error always in a box too.
        if (early->toStandardError)
            showStopBox(nullptr, ProgramName, early->text);
        else if (!hasStandardOutput())
            showMessageBox(nullptr, early->text);
        return early->status;
    }
    const auto& options = std::get<StationOptions>(parsed);
    if (const auto warning = options.db ? passwordWarning(*options.db) : std::nullopt)
        std::cerr << ProgramName << ": " << *warning << "\n";
    if (!installDriver(options.driver, tell))
        return StationUsage;

    auto opened = Station::open({.imagePath = options.image, .logPath = options.log, .database = options.db,
                                 .ports = options.ports, .line = options.line, .scanMode = options.scans.mode,
                                 .serialPattern = options.scans.pattern});
    if (const auto* problem = std::get_if<std::string>(&opened)) {
        tell(*problem);
        return StationUsage;
    }
    const std::unique_ptr<Station> station = std::move(std::get<std::unique_ptr<Station>>(opened));
    // Goes before the station it hands the scans to.
    auto scanner = SerialScanner::open(*station, options.scans);
    if (const auto* problem = std::get_if<std::string>(&scanner)) {
        tell(*problem);
        return StationUsage;
    }
    try {
        StationWindow window(*station);
        window.run();
    } catch (...) {
        showStopBox(nullptr, ProgramName, ExceptionMessage(std::current_exception()));
        station->stopAll();
    }

    // The window is gone: what the database did not get goes to standard error.
    station->finishRecords();
    for (const std::string& notice : station->takeNotices())
        std::cerr << ProgramName << ": " << printable(notice) << "\n";
    return StationClosed;
}

}  // namespace

int main(int argc, char** argv)
{
    Utf8Arguments arguments(argc, argv);
    return runReportingExceptions(ProgramName, StationBroken,
                                  [&] { return runStation(arguments.count(), arguments.values()); });
}
