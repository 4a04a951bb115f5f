/*
 * Turns the command line into ReportOptions, or into a ReportExit that holds the text to print and
 * the exit status. parseReportCommandLine first lets CLI11 check names, values and combinations,
 * then chooses between database and files, and only then converts the texts into times, groupings
 * and a digest. Nothing here prints or ends the process; the caller does that with the ReportExit.
 * timeBinProblem is separate because it needs the span of the runs, which is not known until they
 * have been read.
 */
#include "report/ReportOptions.h"

#include "platform/cli/GnuHelp.h"
#include "records/StationDefaults.h"
#include "runs/RunResult.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace {

constexpr const char* ProgramName = "t728k-report";
constexpr int ExitUsage = 2;
constexpr std::size_t HelpColumnWidth = 22;
constexpr std::size_t Sha256Digits = 64;

// Part of the help text; a change to what an exit status means has to be made here as well.
const std::string ExitStatusFooter =
    "Exit status:\n"
    "  0    the report was printed (or its page written); or every run of the files imported\n"
    "  1    the database could not be reached or read (or written, importing), or the\n"
    "       --html page could not be written\n"
    "  2    usage error, a connection string libpq rejects, a table \"runs\" missing or of\n"
    "       other columns, a file to report on that cannot be read or holds no run record;\n"
    "       --unflashed: a file of serials that cannot be read, or a line of it refused\n"
    "  3    imported, but not everything: a line that holds no run record, a run the\n"
    "       database refuses, a file that cannot be read (each named on standard error)\n"
    "  4    --unflashed: some of the serials were not flashed (those printed)\n";

// Both the check on --by and the conversion after parsing use this map, so a new grouping added
// here is accepted and converted at once. The help text of --by lists the names by hand.
const std::map<std::string, Grouping> Groupings{{"station", Grouping::Station},
                                                {"port", Grouping::Port},
                                                {"image", Grouping::Image},
                                                {"hour", Grouping::Hour},
                                                {"day", Grouping::Day},
                                                {"week", Grouping::Week},
                                                {"status", Grouping::Status},
                                                {"line", Grouping::Line},
                                                {"release", Grouping::Release},
                                                {"module", Grouping::Module}};

// The groupings that are spans of time. timeBinProblem also searches it backwards, from the
// grouping to its name.
const std::map<std::string, Grouping> BinNames{{"hour", Grouping::Hour}, {"day", Grouping::Day}, {"week", Grouping::Week}};

// The letter that ends a relative time. 'm' is minutes; there is no letter for months.
const std::map<char, std::chrono::seconds> Units{{'m', std::chrono::minutes(1)},
                                                 {'h', std::chrono::hours(1)},
                                                 {'d', std::chrono::days(1)},
                                                 {'w', std::chrono::weeks(1)}};

// The text ends with a line end, as ReportExit asks for, and goes to standard error, so that it
// does not mix with a report on standard output.
ReportExit usageError(const std::string& what)
{
    return {std::string(ProgramName) + ": " + what + " (see " + ProgramName + " --help)\n", true, ExitUsage};
}

}  // namespace

// The bin must be one of those in BinNames, because the name is looked up there without a check
// for a miss. A span of exactly TimeBinsAtMost bins is still accepted.
std::optional<ReportExit> timeBinProblem(Grouping bin, const TimeSpan& span)
{
    const std::int64_t bins = timeBinCount(bin, span);
    if (bins <= TimeBinsAtMost)
        return std::nullopt;
    // The range in the bin's unit and in the next larger one, for a sense of it.
    const auto unit = std::ranges::find(BinNames, bin, &std::pair<const std::string, Grouping>::second)->first;
    // A limit in hours is hard to picture, so the message gives it in days as well, days in months
    // and weeks in years.
    const char* larger = bin == Grouping::Hour ? "days" : bin == Grouping::Day ? "months" : "years";
    // How many bins make one of the larger unit, on average for months and years. The quotient is
    // cut to a whole number: a limit of 100 hours would read as "about 4 days", from 100 / 24 =
    // 4.17.
    const double perLarger = bin == Grouping::Hour ? 24 : bin == Grouping::Day ? 30.44 : 52.18;
    return usageError("--bin " + unit + ": the runs span " + std::to_string(bins) + " " + unit + "s; it charts " +
                      std::to_string(TimeBinsAtMost) + " " + unit + "s at most (about " +
                      std::to_string(static_cast<int>(TimeBinsAtMost / perLarger)) + " " + larger +
                      "): narrow the range with --since and --until, or choose a wider bin");
}

// Both bounds give "from A until B", the start alone "since A", the end alone "before B", neither
// "all runs". "Before" fits because the end is exclusive.
std::string rangeText(const ReportOptions& options)
{
    std::string text = options.since && options.until
                           ? "from " + isoTime(*options.since) + " until " + isoTime(*options.until)
                       : options.since ? "since " + isoTime(*options.since)
                       : options.until ? "before " + isoTime(*options.until)
                                       : "all runs";
    // The source follows the range: "all runs, from the database", or the files' names, as in "all
    // runs, from a.jsonl, b.jsonl". A database takes precedence, just as it does when the options
    // are put together.
    text += ", from ";
    if (options.db)
        return text + "the database";
    for (std::size_t file = 0; file < options.logs.size(); ++file)
        text += (file ? ", " : "") + options.logs[file];
    return text;
}

// Takes `now` as an argument rather than reading the clock, so that all times of one command line
// count from the same moment and a given input has one result.
std::optional<std::int64_t> parseTimeArgument(const std::string& text, std::chrono::system_clock::time_point now)
{
    // The shortest relative time is a sign, a digit and a unit, as "-8h". Anything else, such as
    // "-8" or "-8y", is left to parseIsoTime.
    if (text.size() >= 3 && text[0] == '-' && Units.contains(text.back())) {
        long count = 0;
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size() - 1, count);
        // The digits must reach right up to the unit: "-8xh" stops at the x and is refused.
        // from_chars accepts a minus sign of its own, so "--8h" reads as -8, which would lie in
        // the future, and the test for a negative count catches it. A number too large for long
        // ends here through the error code.
        if (error != std::errc() || end != text.data() + text.size() - 1 || count < 0)
            return std::nullopt;
        // For "-30m" the count is 30 and the unit 60 seconds, so the result lies 1800 seconds, or
        // 1800000 milliseconds, before now.
        const auto then = now - count * Units.at(text.back());
        return std::chrono::duration_cast<std::chrono::milliseconds>(then.time_since_epoch()).count();
    }
    return parseIsoTime(text);
}

std::variant<ReportOptions, ReportExit> parseReportCommandLine(int argc, const char* const* argv,
                                                               std::chrono::system_clock::time_point now)
{
    ReportOptions options;
    // Values that need converting, or where given and not given must be told apart, are collected
    // here first; the file lists, --withdrawn and the page's file go straight into the options.
    std::string db, since, until, by = "station", bin, module, unflashed, image;
    bool json = false, csv = false;

    CLI::App app("Reports on the runs of t728k-flash: per station, port, image, hour or status, how many runs,\n"
                 "how they ended, the yield, the median time to flash and the commonest failures.\n"
                 "With --withdrawn, lists the runs that flashed a release withdrawn since, for a recall.\n"
                 "With --module, lists a module's runs; with --unflashed, the serials never flashed.\n"
                 "With --import, stores the runs of a station's files in the database instead.",
                 ProgramName);
    useGnuHelp(app, ProgramName, HelpColumnWidth);
    auto* dbOption = app.add_option("--db", db, "the runs table of this database (default: $T728K_DB)")
                         ->type_name("CONNINFO");
    auto* logOption = app.add_option("--log", options.logs, "read these JSON-lines files instead")->type_name("FILE...");
    auto* importOption =
        app.add_option("--import", options.imports, "store the runs of these JSON-lines files in the database, each once")
            ->type_name("FILE...");
    auto* sinceOption = app.add_option("--since", since, "runs that began at or after TIME: ISO 8601, or -8h, -1d ...")
                            ->type_name("TIME");
    auto* untilOption = app.add_option("--until", until, "runs that began before TIME")->type_name("TIME");
    auto* byOption = app.add_option("--by", by,
                                    "one line per station (default), port, image, hour, day or week (UTC), status, "
                                    "line, release or module (not with --html)")
        ->type_name("GROUP")
        ->check(CLI::IsMember(Groupings));
    auto* withdrawnFlag =
        app.add_flag("--withdrawn", options.withdrawn,
                     "list the runs that flashed a release its line withdrew later, from the database; not with "
                     "--by or --html");
    auto* moduleOption =
        app.add_option("--module", module, "list the runs of the module of this scanned serial, the oldest first")
            ->type_name("SERIAL");
    auto* unflashedOption =
        app.add_option("--unflashed", unflashed,
                       "print the serials of FILE (one a line) that no run flashed; exit status 4 where any")
            ->type_name("FILE");
    auto* imageOption =
        app.add_option("--image", image, "with --unflashed: a serial counts as flashed only with this image")
            ->type_name("SHA256")
            ->needs(unflashedOption);
    auto* jsonFlag = app.add_flag("--json", json, "the report as one JSON object");
    auto* csvFlag = app.add_flag("--csv", csv, "the report as CSV, for a spreadsheet");
    auto* htmlOption = app.add_option("--html", options.htmlFile,
                                      "the report as one HTML page of charts and the table, in FILE; not with --json or --csv")
                           ->type_name("FILE");
    auto* binOption = app.add_option("--bin", bin,
                                     "the page's time chart by hour, day or week (UTC, from Monday), instead of "
                                     "the bin its runs' span chooses")
                          ->type_name("BIN")
                          ->check(CLI::IsMember(BinNames))
                          ->needs(htmlOption);
    // CLI11 applies an exclusion in both directions, so each pair is stated once.
    logOption->excludes(dbOption);
    jsonFlag->excludes(csvFlag);
    htmlOption->excludes(jsonFlag, csvFlag);
    withdrawnFlag->excludes(byOption, htmlOption);
    // --bin and --image are not listed, because each needs an option that is: --html and
    // --unflashed.
    importOption->excludes(logOption, sinceOption, untilOption, byOption, jsonFlag, csvFlag, htmlOption, withdrawnFlag,
                           moduleOption, unflashedOption);
    // --html itself is not excluded, only --bin.
    moduleOption->excludes(byOption, withdrawnFlag, binOption, unflashedOption);
    unflashedOption->excludes(sinceOption, untilOption, byOption, withdrawnFlag, htmlOption);
    app.footer(ExitStatusFooter);

    // CLI11 reports help and version as exceptions too, and both derive from ParseError. Their
    // handlers must come before the general one, or asking for help would end as a usage error.
    // The ReportExit for them keeps its defaults: standard output and status 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return ReportExit{app.help()};
    } catch (const CLI::CallForVersion& version) {
        return ReportExit{std::string(version.what()) + "\n"};
    } catch (const CLI::ParseError& error) {
        return usageError(parseErrorText(app, error, argc, argv));
    }

    // Files given with --log keep the database unset even if the environment names one, so an
    // exported T728K_DB does not override them. The default is asked for only when neither option
    // was given.
    if (dbOption->count())
        options.db = db;
    else if (options.logs.empty())
        options.db = defaultDatabase();
    // The more specific messages come first. An import without a database would also meet the
    // general test below, which would then suggest --log, an option that cannot be combined with
    // --import.
    if (!options.db && !options.imports.empty())
        return usageError("give the database to import into with --db CONNINFO (or T728K_DB)");
    if (options.withdrawn && !options.db)
        return usageError("--withdrawn needs the database (--db CONNINFO or T728K_DB): only it knows which "
                          "releases were withdrawn");
    if (!options.db && options.logs.empty())
        return usageError("give the database with --db CONNINFO (or T728K_DB) or the files with --log FILE");
    // Both bounds go through the same steps; the tuples hold pointers, so that the loop writes
    // into the options. As they share `now`, "--since -2h --until -1h" covers exactly one hour.
    for (auto [option, text, bound] : {std::tuple(sinceOption, &since, &options.since),
                                       std::tuple(untilOption, &until, &options.until)}) {
        if (!option->count())
            continue;
        *bound = parseTimeArgument(*text, now);
        if (!*bound)
            return usageError(option->get_name() + " " + *text +
                              ": not a time (2026-12-12, 2026-12-12T06:00, 2026-12-12T06:00:00+01:00, -8h, -1d)");
    }
    // at() finds its name in any case: a given value has passed the IsMember check, and the
    // default "station" is in the map.
    options.by = Groupings.at(by);
    // Checked by hand, since it depends on the value of --by and not just on its presence, which
    // is all that excludes can express.
    if (options.by == Grouping::Module && htmlOption->count())
        return usageError("--by module: the page charts stations and ports, not thousands of serials; give --json, "
                          "--csv or neither");
    if (moduleOption->count())
        options.module = module;
    if (unflashedOption->count())
        options.unflashed = unflashed;
    if (imageOption->count()) {
        std::string digits = image;
        // Lower case makes digests that differ only in the case of their letters equal, and lets
        // the test below name one set of digits. The parameter is unsigned char because tolower is
        // undefined for negative values, which a plain char can hold.
        std::ranges::transform(digits, digits.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (digits.size() != Sha256Digits || digits.find_first_not_of("0123456789abcdef") != std::string::npos)
            return usageError("--image " + image + ": not a SHA-256 (64 hex digits)");
        options.image = digits;
    }
    if (binOption->count())
        options.timeBin = BinNames.at(bin);
    // At most one of the three is set, because they exclude each other above; the order of the
    // tests therefore decides nothing.
    options.format = htmlOption->count() ? ReportFormat::Html
                     : json              ? ReportFormat::Json
                     : csv               ? ReportFormat::Csv
                                         : ReportFormat::Table;
    return options;
}
