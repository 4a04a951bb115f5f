// t728k-release: the images released for the production lines, kept in the database
// beside the runs. An engineer releases an image for a line, withdraws it, and lists
// what each line flashes and how it came to; the administrator creates the tables.
#include "database/ConnectionString.h"
#include "platform/cli/GnuHelp.h"
#include "platform/cli/LastResort.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/files/PathText.h"
#include "records/StationDefaults.h"
#include "releases/LineImage.h"
#include "releases/Releases.h"
#include "runs/Columns.h"
#include "runs/FlashImage.h"
#include "runs/JsonLine.h"
#include "runs/ShownText.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* ProgramName = "t728k-release";
constexpr std::size_t HelpColumnWidth = 24;
// A release is named by at least this many leading digits of its SHA-256.
constexpr std::size_t ShortestPrefix = 8;

// These numbers are repeated in ExitStatusFooter, which --help prints: change both together.
enum ExitStatus : int {
    ExitDone = 0,
    ExitRefused = 1,  // the database could not be reached, or refused the role
    ExitUsage = 2,    // bad command line, image file, line or SHA-256: nothing stored
};

const std::string ExitStatusFooter =
    "Exit status:\n"
    "  0    done\n"
    "  1    the database could not be reached, or refused what was asked (a role that\n"
    "       may not release, tables not created yet)\n"
    "  2    usage error, an image that cannot be flashed, a line or SHA-256 prefix that\n"
    "       names no release in force, a table \"runs\" of other columns: nothing was stored\n";

// What the program says (on standard error) and tells (on standard output) may quote a
// line's name, a file's, a role's or a note: anyone's text, shown with its control
// characters escaped, so that none can drive the terminal.
void say(const std::string& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a file's name or a
    // note is printed as it stands.
    std::fprintf(stderr, "%s: %s\n", ProgramName, printable(text).c_str());
}

void tell(const std::string& text)
{
    std::printf("%s\n", printable(text).c_str());
}

// One set of fields serves every subcommand: add, list and withdraw all write their --line to
// `line`. An empty string stands for an option that was not given, so add and withdraw turn an
// empty note into none.
struct Options {
    std::string db;
    std::string line;
    std::string note;
    std::string image;
    std::string sha256;
    bool all = false;
    bool json = false;
};

// The keys come out in the order they are set here, since ordered_json keeps insertion order.
// `withAction` is set for the history, where releases and withdrawals are mixed; a list of current
// releases leaves the action out.
nlohmann::ordered_json eventJson(const ReleaseEvent& event, bool withAction)
{
    nlohmann::ordered_json object{{"line", event.line}};
    if (withAction)
        object["action"] = event.withdrawal ? "withdraw" : "release";
    object["sha256"] = event.sha256;
    // A withdrawal has no image details of its own to tell: the three keys are left out, not set
    // to null.
    if (!event.withdrawal) {
        object["name"] = event.name;
        object["bytes"] = event.bytes;
        object["pages"] = event.pages;
    }
    // Unlike the image's keys, the note's is there in each object, and null where none was given.
    object["note"] = event.note ? nlohmann::ordered_json(*event.note) : nlohmann::ordered_json(nullptr);
    object["who"] = event.who;
    object["time"] = event.time;
    return object;
}

// With `json`, an empty list prints nothing at all; as a table it still prints its heading row.
// `history` picks the columns, and the heading and the rows must list them in the same order.
void printEvents(const std::vector<ReleaseEvent>& events, bool history, bool json)
{
    if (json) {
        for (const ReleaseEvent& event : events)
            std::printf("%s\n", jsonLine(eventJson(event, history)).c_str());
        return;
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back(history ? std::vector<std::string>{"TIME", "LINE", "ACTION", "IMAGE", "SHA-256", "BY", "NOTE"}
                           : std::vector<std::string>{"LINE", "IMAGE", "SHA-256", "PAGES", "RELEASED BY", "AT", "NOTE"});
    for (const ReleaseEvent& event : events) {
        const std::string note = event.note.value_or("");
        std::vector<std::string> row =
            history ? std::vector<std::string>{event.time, event.line, event.withdrawal ? "withdraw" : "release",
                                               event.name, event.sha256, event.who, note}
                    : std::vector<std::string>{event.line, event.name, event.sha256, std::to_string(event.pages),
                                               event.who, event.time, note};
        // Escaped before the columns are aligned, since an escaped character takes more room than
        // the one it replaces.
        std::ranges::transform(row, row.begin(), printable);
        rows.push_back(std::move(row));
    }
    std::fputs(alignedColumns(rows).c_str(), stdout);
}

// Connected, or the exit status of not being.
std::variant<Database, int> reach(const std::string& conninfo)
{
    // A malformed connection string is a usage error, found before any connection is tried; a
    // well-formed one that does not connect ends with ExitRefused instead.
    if (const auto problem = connectionStringProblem(conninfo)) {
        say("--db: " + *problem);
        return ExitUsage;
    }
    // Only a warning: the connection is still made.
    if (const auto warning = passwordWarning(conninfo))
        say(*warning);
    auto connected = Database::connect(conninfo);
    if (const auto* problem = std::get_if<std::string>(&connected)) {
        say("cannot reach the database: " + *problem);
        return ExitRefused;
    }
    // Moved out of the local variant, so the caller owns the connection. Callers test for the int
    // first and return it as their own exit status.
    return std::move(std::get<Database>(connected));
}

// Says the problem and picks the exit status: 2 where the input was at fault, 1 where the database
// was.
int failed(const ReleaseProblem& problem)
{
    say(problem.text);
    return problem.badInput ? ExitUsage : ExitRefused;
}

// The image file is read and checked before the database is reached, so a bad file ends with
// status 2 without a connection, and nothing is stored.
int add(const Options& options)
{
    // Static, so that a whole image does not lie on the stack. The loaded image is used until
    // addRelease returns, and the buffer must hold its bytes until then.
    static uint8_t buffer[ImageBufferSize];
    const auto loaded = loadFlashImage(options.image, buffer);
    if (const auto* problem = std::get_if<std::string>(&loaded)) {
        say(*problem);
        return ExitUsage;
    }
    const FlashImage& image = std::get<FlashImage>(loaded);
    if (const auto note = partPageNote(image))
        say(*note);
    auto reached = reach(options.db);
    if (const int* status = std::get_if<int>(&reached))
        return *status;
    // Only the file's name is recorded, without its folders: build/out/a.ccy is released as a.ccy.
    const ImageToRelease toRelease{textOf(pathOf(options.image).filename()), image.bytes, image.pages, image.sha256};
    const auto added = addRelease(std::get<Database>(reached), options.line, toRelease,
                                  options.note.empty() ? std::nullopt : std::optional(options.note));
    if (const auto* problem = std::get_if<ReleaseProblem>(&added))
        return failed(*problem);
    tell("line " + options.line + ": now " + releaseText(std::get<ReleaseEvent>(added)));
    return ExitDone;
}

int withdraw(const Options& options)
{
    std::string prefix = options.sha256;
    // Lowered by hand for A to F alone, whatever the locale: 9F2C4E1A becomes 9f2c4e1a. Any other
    // capital stays as it is and fails the check below.
    std::ranges::transform(prefix, prefix.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
    // From 8 digits to the 64 of a whole SHA-256: 9f2c4e1 has 7 and is refused. The message below
    // spells out the 8, so it must follow ShortestPrefix.
    if (prefix.size() < ShortestPrefix || prefix.size() > 64 ||
        !std::ranges::all_of(prefix, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        say(options.sha256 + ": not a SHA-256 or the first 8 or more of its hexadecimal digits");
        return ExitUsage;
    }
    auto reached = reach(options.db);
    if (const int* status = std::get_if<int>(&reached))
        return *status;
    const auto withdrawn = withdrawRelease(std::get<Database>(reached), options.line, prefix,
                                           options.note.empty() ? std::nullopt : std::optional(options.note));
    if (const auto* problem = std::get_if<ReleaseProblem>(&withdrawn))
        return failed(*problem);
    const Withdrawn& done = std::get<Withdrawn>(withdrawn);
    // `current` is what the line has after the withdrawal: the release it fell back to, or
    // nothing, and then its stations are held.
    tell("line " + options.line + ": withdrew " + shortSha256(done.withdrawal.sha256) + "; " +
         (done.current ? "now " + releaseText(*done.current) : "no release in force: its stations start no new run"));
    return ExitDone;
}

int list(const Options& options)
{
    auto reached = reach(options.db);
    if (const int* status = std::get_if<int>(&reached))
        return *status;
    Database& database = std::get<Database>(reached);
    // Empty means that --line was not given, as release() has already refused a blank name: all
    // lines are listed.
    const std::optional<std::string> line = options.line.empty() ? std::nullopt : std::optional(options.line);
    const auto events = options.all ? releaseHistory(database, line) : currentReleases(database, line);
    if (const auto* problem = std::get_if<ReleaseProblem>(&events))
        return failed(*problem);
    const auto& listed = std::get<std::vector<ReleaseEvent>>(events);
    // An empty list of a line never released is most likely a typo of its name.
    if (line && listed.empty()) {
        // An empty list may also mean that the line's releases were all withdrawn. Then no text
        // comes back here, and the empty list is printed as usual.
        auto never = neverReleased(database, *line);
        if (const auto* problem = std::get_if<ReleaseProblem>(&never))
            return failed(*problem);
        if (const auto& text = std::get<std::optional<std::string>>(never))
            return failed({false, *text});
    }
    printEvents(listed, options.all, options.json);
    return ExitDone;
}

int init(const Options& options)
{
    auto reached = reach(options.db);
    if (const int* status = std::get_if<int>(&reached))
        return *status;
    if (const auto problem = initialiseTables(std::get<Database>(reached)))
        return failed(*problem);
    std::printf("the tables runs and releases are ready\n");
    return ExitDone;
}

int release(int argc, char** argv)
{
    // Kept for the whole function: its count and values are read by the parser and again when a
    // parse error is put into words.
    Utf8Arguments arguments(argc, argv);
    Options options;
    CLI::App app("Releases firmware images for production lines: every station started with --line LINE\n"
                 "flashes the line's current release, fetched from the database, and nothing else.",
                 ProgramName);
    useGnuHelp(app, ProgramName, HelpColumnWidth);
    auto* dbOption = app.add_option("--db", options.db, "the database (default: $T728K_DB)")->type_name("CONNINFO");
    // Exactly one subcommand runs. That is why three of them can share options.line, and why the
    // last line of this function can take list for granted.
    app.require_subcommand(1);
    app.footer(ExitStatusFooter);

    CLI::App* initCommand =
        app.add_subcommand("init", "create the tables and indexes, or upgrade them: for the role that owns them");
    CLI::App* addCommand = app.add_subcommand("add", "release IMAGE for LINE: it becomes the line's current release");
    addCommand->add_option("--line", options.line, "the production line")->type_name("LINE")->required();
    addCommand->add_option("--note", options.note, "why, for the history")->type_name("TEXT");
    addCommand->add_option("IMAGE", options.image, "the image file")->required();
    CLI::App* listCommand = app.add_subcommand("list", "each line's current release");
    auto* listLine = listCommand->add_option("--line", options.line, "this line's alone")->type_name("LINE");
    listCommand->add_flag("--all", options.all, "the whole history: every release and withdrawal, the newest first");
    listCommand->add_flag("--json", options.json, "one JSON object per line of output");
    CLI::App* withdrawCommand =
        app.add_subcommand("withdraw", "withdraw a release: the line falls back to its release before, or to none");
    withdrawCommand->add_option("--line", options.line, "the production line")->type_name("LINE")->required();
    withdrawCommand->add_option("--note", options.note, "why, for the history")->type_name("TEXT");
    withdrawCommand->add_option("SHA256", options.sha256, "the release's SHA-256, or its first 8 or more digits")
        ->required();

    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before its own; otherwise --help would be reported as a usage error.
        app.parse(arguments.count(), arguments.values());
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ExitDone;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return ExitDone;
    } catch (const CLI::ParseError& error) {
        say(parseErrorText(app, error, arguments.count(), arguments.values()) + " (see " + ProgramName + " --help)");
        return ExitUsage;
    }
    // For list, the count tells --line "" from no --line at all. Without this check a script's
    // unset variable would list all the lines instead of being refused.
    const bool lineGiven = addCommand->parsed() || withdrawCommand->parsed() || listLine->count() > 0;
    if (const auto problem = lineGiven ? lineNameProblem(options.line) : std::nullopt) {
        say(*problem + " (see " + ProgramName + " --help)");
        return ExitUsage;
    }
    // Judged by whether --db was given, not by its value: an empty --db is not replaced by the
    // default, but goes on to be checked in reach().
    if (!dbOption->count()) {
        const auto db = defaultDatabase();
        if (!db) {
            say(std::string("give the database with --db CONNINFO (or T728K_DB) (see ") + ProgramName + " --help)");
            return ExitUsage;
        }
        options.db = *db;
    }
    if (initCommand->parsed())
        return init(options);
    if (addCommand->parsed())
        return add(options);
    if (withdrawCommand->parsed())
        return withdraw(options);
    return list(options);
}

}  // namespace

int main(int argc, char** argv)
{
    // release() itself catches only the parser's exceptions. Any other passes to
    // runReportingExceptions, which is given the program's name and ExitRefused.
    return runReportingExceptions(ProgramName, ExitRefused, [&] { return release(argc, argv); });
}
