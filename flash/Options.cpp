/*
 * Turns the command line into an Options value, or into an EarlyExit with the text to print. CLI11
 * first parses into locals and checks which options exclude each other; the code after it applies
 * the rules CLI11 is not given, then fills in defaults for what was not typed. The order of that
 * second half matters: the database is settled before the line that depends on it, and the line
 * before its offline limit. The first problem found ends the parse, so one error is reported at a
 * time.
 */
#include "flash/Options.h"

#include "flash/ExitStatus.h"
#include "platform/cli/GnuHelp.h"
#include "platform/driver/DriverLibrary.h"
#include "records/StationDefaults.h"
#include "upload/ImageFile.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace {

constexpr const char* ProgramName = "t728k-flash";
constexpr std::size_t HelpColumnWidth = 18;

// Repeats the values of the ExitStatus enum as text, so a status changed there has to be changed
// here too.
const std::string ExitStatusFooter =
    "Exit status:\n"
    "  0    every chosen adapter flashed and verified\n"
    "  1    at least one adapter failed\n"
    "  2    usage error, or an image, log file, database or driver library that cannot be used\n"
    "       (nothing sent)\n"
    "  3    no adapter attached, or none matches the choice (nothing opened)\n"
    "  4    every chosen adapter flashed, but a run's record could not be written (a full disk)\n"
    "  130  interrupted (SIGINT or SIGTERM): the runs stopped, every adapter released;\n"
    "       the end of every --watch\n";

// A one-line error that names the bad value.
EarlyExit usageError(const std::string& what)
{
    // For "--list takes no image" this gives "t728k-flash: --list takes no image (see t728k-flash
    // --help)" and a newline, with status 2.
    return {std::string(ProgramName) + ": " + what + " (see " + ProgramName + " --help)\n", true, ExitUsage};
}

// Validates an index of the listing; CLI11's own range check prints its bounds as doubles.
std::string checkIndex(const std::string& text)
{
    // Only the form is checked: "-1", "2x" and an empty text fail, while "7" passes even with two
    // adapters attached, since the listing is not known here.
    const bool digitsOnly = !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    // To CLI11 an empty string from a validator means the value is valid; other text is the error.
    return digitsOnly ? std::string() : "\"" + text + "\" is not an adapter index (0, 1, 2 ...)";
}

// Takes its own copy, so that sorting leaves the order of the caller's serials alone. B2, A1, B2
// sorts to A1, B2, B2, where the equal neighbours give B2; serials that differ only in case count
// as different.
std::optional<std::string> repeatedSerial(std::vector<std::string> serials)
{
    std::ranges::sort(serials);
    const auto repeat = std::ranges::adjacent_find(serials);
    return repeat == serials.end() ? std::nullopt : std::optional(*repeat);
}

}  // namespace

std::variant<Options, EarlyExit> parseCommandLine(int argc, const char* const* argv)
{
    Options options;
    // Set before parsing, so it stays where no IMAGE is typed. From here on the text alone cannot
    // tell a typed image from the default; app.count("IMAGE") does.
    options.image = ImageFileName;
    // CLI11 writes into these locals by reference, so they must live until parse() is done. They
    // reach `options` only where the option was counted: `--device 0` and no --device both leave 0
    // here, but only the first sets options.device.
    int device = 0;
    std::string log;
    std::string db;
    std::string ports;
    std::string driver;
    std::string line;

    CLI::App app(
        "Flashes a firmware image into T728K modules, through one or many adapters at once.\n"
        "Progress goes to standard error, results to standard output.",
        ProgramName);
    app.footer(ExitStatusFooter);
    useGnuHelp(app, ProgramName, HelpColumnWidth);
    app.add_option("IMAGE", options.image, "the image file (default: T728K_01.ccy in the current folder)")->type_name("");
    auto* list = app.add_flag("-l,--list", options.list,
                              "list the attached adapters and exit: index, description, serial number, USB port, device node");
    auto* deviceOption = app.add_option("-d,--device", device, "flash the adapter at index N of the listing (default 0)")
                             ->type_name("N")
                             ->check(CLI::Validator(checkIndex, ""));
    // Without allow_extra_args(false) an option that fills a vector goes on taking values: in `-s
    // A1 board.ccy` the image would be read as a second serial number. Now each -s takes one
    // value.
    auto* serial = app.add_option("-s,--serial", options.serials,
                                  "flash the adapter with this serial number; may be given more than once")
                       ->type_name("SN")
                       ->allow_extra_args(false);
    auto* all = app.add_flag("-a,--all", options.all,
                             "flash every attached Zelkoran PortLink and Zelkoran WireBridge, all at once");
    auto* watch = app.add_flag("-w,--watch", options.watch,
                               "a station: wait for adapters and flash each module as it is plugged in, "
                               "until Ctrl+C, SIGTERM or a closed standard output");
    auto* portsOption = app.add_option("--ports", ports,
                                       "with --all or --watch: only the adapters on these USB ports, shell patterns on "
                                       "the port path, comma-separated (e.g. 1-2.*; default: $T728K_STATION_PORTS)")
                            ->type_name("PATTERNS");
    auto* logOption = app.add_option("--log", log, "append one JSON line per adapter run to FILE")->type_name("FILE");
    auto* dbOption = app.add_option("--db", db,
                                    "store every run in the runs table of this PostgreSQL database too, through the "
                                    "log file (default: $T728K_DB)")
                         ->type_name("CONNINFO");
    auto* lineOption = app.add_option("--line", line,
                                      "flash the image released for this production line, fetched from the database (with "
                                      "--watch, each new release from the next module on); with IMAGE, only if it is "
                                      "that release (default: $T728K_LINE)")
                           ->type_name("LINE");
    bool unreleased = false;
    std::string offlineFor;
    auto* offlineOption = app.add_option("--offline-for", offlineFor,
                                         "while the database cannot be reached, flash the station's copy of the "
                                         "line's release for at most DURATION after the database last confirmed it "
                                         "(90m, 12h, 2d; 0: never; default: $T728K_OFFLINE_FOR, or 12h)")
                              ->type_name("DURATION");
    auto* unreleasedFlag = app.add_flag("--unreleased", unreleased,
                                        "with --line and IMAGE: flash IMAGE even where it is not the line's release "
                                        "(engineering benches); every run's record says so");
    app.add_flag("--json", options.json, "results on standard output as JSON lines, one per adapter");
    app.add_flag("-q,--quiet", options.quiet, "no progress display, only the results");
    auto* driverOption = app.add_option("--driver", driver, DriverOptionHelp)->type_name("NAME|PATH");
    // Adds its options to `app`, so it has to be built before parse(); chosen() is asked only
    // afterwards.
    const ScanOptions scanOptions(app, "standard input, a line each");
    // One way of choosing at a time; a listing flashes nothing.
    deviceOption->excludes(serial)->excludes(all)->excludes(watch);
    // An exclusion holds in both directions in CLI11, so each pair is named once: --serial against
    // --device is already covered by the line above.
    serial->excludes(all)->excludes(watch);
    all->excludes(watch);
    list->excludes(deviceOption)->excludes(serial)->excludes(all)->excludes(watch)->excludes(logOption)->excludes(dbOption);
    list->excludes(lineOption)->excludes(unreleasedFlag);

    try {
        // Help and version requests arrive as exceptions too. Their types derive from ParseError,
        // so they must be caught before it, or --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return EarlyExit{app.help()};
    } catch (const CLI::CallForVersion& version) {
        return EarlyExit{std::string(version.what()) + "\n"};
    } catch (const CLI::ParseError& error) {
        return usageError(parseErrorText(app, error, argc, argv));
    }

    // IMAGE has a default, so the test is whether it was typed, not whether options.image is
    // empty.
    if (options.list && app.count("IMAGE"))
        return usageError("--list takes no image");
    if (const auto repeat = repeatedSerial(options.serials))
        return usageError("serial number " + *repeat + " given twice");
    // Either of the two will do, which needs() cannot say: naming both there would demand both.
    if (portsOption->count() && !options.all && !options.watch)
        return usageError("--ports takes --all or --watch");
    auto scans = scanOptions.chosen();
    if (const auto* problem = std::get_if<std::string>(&scans))
        return usageError(*problem);
    options.scans = std::get<ScanChoice>(std::move(scans));
    if (options.scans.mode != ScanMode::Off && !options.watch)
        return usageError("--scan takes --watch");
    // Without --ports the patterns come from the default that the help names, so they are asked
    // for only in the modes that use them: a station's setting does not touch a run with --device
    // or --serial.
    if (options.all || options.watch) {
        auto chosen = chosenPortPatterns(portsOption->count() ? std::optional(ports) : std::nullopt);
        if (const auto* problem = std::get_if<std::string>(&chosen))
            return usageError(*problem);
        options.ports = std::get<PortPatterns>(chosen);
    }
    if (deviceOption->count())
        options.device = device;
    if (logOption->count())
        options.log = log;
    if (driverOption->count())
        options.driver = driver;
    // The exclusions above see only typed options, not defaults from the environment. A listing
    // therefore skips the default here, and likewise for the line below, so it works the same on a
    // station that has both set.
    if (dbOption->count())
        options.db = db;
    else if (!options.list)
        options.db = defaultDatabase();
    std::optional<std::string> lineName;
    if (lineOption->count())
        lineName = line;
    else if (!options.list)
        lineName = defaultLine();
    // Needs options.db with its default already applied, since a line's release is fetched from
    // that database. The image is passed only where it was typed; otherwise the default file name
    // would look like an IMAGE to compare with the release.
    auto lineChosen = chosenLine(lineName, options.db, app.count("IMAGE") ? std::optional(options.image) : std::nullopt,
                                 unreleased);
    if (const auto* problem = std::get_if<std::string>(&lineChosen))
        return usageError(*problem);
    options.line = std::get<std::optional<LineChoice>>(lineChosen);
    // Works on options.line, so the line choice must be stored first. Without --offline-for it
    // gets nullopt, which leaves the default to chooseOfflineFor().
    if (const auto problem = chooseOfflineFor(options.line, offlineOption->count() ? std::optional(offlineFor) : std::nullopt))
        return usageError(*problem);
    return options;
}
