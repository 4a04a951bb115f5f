#include "station/StationOptions.h"

#include "platform/cli/GnuHelp.h"
#include "platform/driver/DriverLibrary.h"
#include "records/StationDefaults.h"
#include "upload/ImageFile.h"

#include <CLI/CLI.hpp>

namespace {

constexpr const char* ProgramName = "t728k-station";
constexpr std::size_t HelpColumnWidth = 18;

const std::string ExitStatusFooter =
    "Exit status:\n"
    "  0    the window was closed: every run stopped, every adapter released\n"
    "  1    an unforeseen error, told on standard error\n"
    "  2    usage error, or an image, log file, database or line's release that cannot be used\n"
    "       (nothing sent)\n";

}  // namespace

std::variant<StationOptions, StationEarlyExit> parseStationCommandLine(int argc, const char* const* argv)
{
    StationOptions options;
    options.image = ImageFileName;
    std::string log;
    std::string db;
    std::string ports;
    std::string line;
    bool unreleased = false;
    std::string offlineFor;
    std::string driver;

    CLI::App app(
        "A flashing station: a tile per USB port; every Zelkoran T728K module plugged in\n"
        "is flashed with the image at once, and each port counts its passes and failures.\n"
        "On a production line, the image is the line's release, followed from module to module.",
        ProgramName);
    app.footer(ExitStatusFooter);
    useGnuHelp(app, ProgramName, HelpColumnWidth);
    app.add_option("IMAGE", options.image, "the image file (default: T728K_01.ccy in the current folder)")->type_name("");
    auto* portsOption = app.add_option("--ports", ports,
                                       "only the adapters on these USB ports, shell patterns on the port path, "
                                       "comma-separated (e.g. 1-2.*; default: $T728K_STATION_PORTS)")
                            ->type_name("PATTERNS");
    auto* logOption = app.add_option("--log", log, "append one JSON line per run to FILE")->type_name("FILE");
    auto* dbOption = app.add_option("--db", db,
                                    "store every run in the runs table of this PostgreSQL database too, through the "
                                    "log file (default: $T728K_DB)")
                         ->type_name("CONNINFO");
    auto* lineOption = app.add_option("--line", line,
                                      "flash the image released for this production line, fetched from the database, "
                                      "each new release from the next module on; with IMAGE, only if it is that "
                                      "release (default: $T728K_LINE)")
                           ->type_name("LINE");
    auto* offlineOption = app.add_option("--offline-for", offlineFor,
                                         "while the database cannot be reached, flash the station's copy of the "
                                         "line's release for at most DURATION after the database last confirmed it "
                                         "(90m, 12h, 2d; 0: never; default: $T728K_OFFLINE_FOR, or 12h)")
                              ->type_name("DURATION");
    app.add_flag("--unreleased", unreleased,
                 "with --line and IMAGE: flash IMAGE even where it is not the line's release "
                 "(engineering benches); every run's record and tile says so");
    auto* driverOption = app.add_option("--driver", driver, DriverOptionHelp)->type_name("NAME|PATH");
    const ScanOptions scanOptions(app, "the keys typed into the window");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return StationEarlyExit{app.help(), false, StationClosed};
    } catch (const CLI::CallForVersion&) {
        return StationEarlyExit{std::string(ProgramName) + " " + T728K_VERSION + "\n", false, StationClosed};
    } catch (const CLI::ParseError& error) {
        return StationEarlyExit{std::string(ProgramName) + ": " + parseErrorText(app, error, argc, argv) + " (see " +
                                    ProgramName + " --help)\n",
                                true, StationUsage};
    }
    const auto usage = [](const std::string& problem) {
        return StationEarlyExit{std::string(ProgramName) + ": " + problem + " (see " + ProgramName + " --help)\n", true,
                                StationUsage};
    };
    auto scans = scanOptions.chosen();
    if (const auto* problem = std::get_if<std::string>(&scans))
        return usage(*problem);
    options.scans = std::get<ScanChoice>(std::move(scans));
    auto chosen = chosenPortPatterns(portsOption->count() > 0 ? std::optional(ports) : std::nullopt);
    if (const auto* problem = std::get_if<std::string>(&chosen))
        return usage(*problem);
    options.ports = std::get<PortPatterns>(chosen);
    if (logOption->count() > 0)
        options.log = log;
    if (driverOption->count() > 0)
        options.driver = driver;
    if (dbOption->count() > 0)
        options.db = db;
    else
        options.db = defaultDatabase();
    auto lineChosen = chosenLine(lineOption->count() > 0 ? std::optional(line) : defaultLine(), options.db,
                                 app.count("IMAGE") > 0 ? std::optional(options.image) : std::nullopt, unreleased);
    if (const auto* problem = std::get_if<std::string>(&lineChosen))
        return usage(*problem);
    options.line = std::get<std::optional<LineChoice>>(lineChosen);
    if (const auto problem = chooseOfflineFor(options.line, offlineOption->count() ? std::optional(offlineFor) : std::nullopt))
        return usage(*problem);
    return options;
}
