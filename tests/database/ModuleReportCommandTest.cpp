// t728k-report --module, --unflashed and --by module as their own processes: the same
// answers from the files as from the database they were imported into, in every form;
// a serial's control characters escaped where shown and exact where read by programs;
// the exit statuses a batch's script stops on.
#include "database/Database.h"
#include "tests/database/ReportPages.h"
#include "tests/database/StoredRuns.h"
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

const std::string Image = "2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc";
// 64 hexadecimal digits, the length of a SHA-256, so it passes as a digest and differs from Image.
const std::string OtherImage = std::string(64, 'e');
// As an operator may copy it from elsewhere.
const std::string ImageInCapitals = "2BF9BEFBF77EEEC023140FD1732E7A5A3B7BBECE672F36D76718BA3DF58B10BC";
// A label that clears a terminal's line and holds what CSV quotes.
const std::string OddSerial = "\x1b[2K\rSN,\"9\"";

// A null `scan` stands for a station that takes no scans. With a scan mode set, an empty `module`
// is a module that went through unscanned.
struct Run {
    const char* time;
    const char* station;
    std::optional<std::string> module;
    const char* scan;
    bool reflash;
    const char* result;
    // A reference, so the string must outlive the run and be initialised before it; Image and
    // OtherImage are constants defined above Runs in the same source.
    const std::string& image;
};

// SN-1 flashed, failed on another station and flashed again; SN-2 flashed with another
// image; SN-4 and the odd label failed; a module let through unscanned where scans were
// required, and one on a station that takes no scans.
const Run Runs[] = {
    {"2026-12-12T08:00:00.000Z", "left", "SN-1", "required", false, "flashed", Image},
    {"2026-12-12T09:00:00.000Z", "right", "SN-1", "required", false, "failed", Image},
    {"2026-12-12T10:00:00.000Z", "right", "SN-1", "required", true, "flashed", Image},
    {"2026-12-12T10:30:00.000Z", "left", "SN-2", "optional", false, "flashed", OtherImage},
    {"2026-12-12T11:00:00.000Z", "left", OddSerial, "required", false, "failed", Image},
    {"2026-12-12T12:00:00.000Z", "right", std::nullopt, "required", false, "flashed", Image},
    {"2026-12-12T13:00:00.000Z", "right", std::nullopt, nullptr, false, "flashed", Image},
    {"2026-12-12T14:00:00.000Z", "left", "SN-4", "optional", false, "failed", Image},
};

// Numbers start at 1 and set id, port and duration: run 3 is on port 1-3 and took 12.5 seconds,
// run 4 is on port 1-0 and took 13.5. The expected tables and medians below are worked out from
// these values.
json lineOf(std::size_t number, const Run& run)
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", number);
    json line{{"id", id},
              {"time", run.time},
              {"station", run.station},
              {"line", nullptr},
              {"port", "1-" + std::to_string(number % 4)},
              {"adapter", {{"index", 0}, {"serial", "PL0001"}, {"description", "Zelkoran PortLink"},
                           {"port", "1-" + std::to_string(number % 4)}, {"node", nullptr}}},
              {"image", {{"path", "T728K_01.ccy"}, {"bytes", 788}, {"pages", 3}, {"sha256", run.image}}},
              {"release", nullptr},
              {"result", run.result},
              {"status", std::string(run.result) == "flashed" ? "Memory Flashed" : "BootError4"},
              {"message", nullptr},
              {"seconds", 9.5 + static_cast<double>(number)}};
    // As a station writes them: the serial and mode where it takes scans, the mark where true.
    if (run.scan) {
        // Three shapes result: a serial with its mode, a null serial with its mode, and neither
        // key at all. The reports tell the last two apart when they count unscanned modules.
        line["module"] = run.module ? json(*run.module) : json(nullptr);
        line["scan"] = run.scan;
    }
    if (run.reflash)
        line["reflash"] = true;
    return line;
}

class ModulesInReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        command.program = REPORT_PROGRAM;
        command.preloadSimulator = false;
        command.environment["PGPASSWORD"] = PostgresCluster::Password;
        // The runs in two stations' files, one run in both.
        std::ofstream left(command.file("left.jsonl"));
        // Both streams close when SetUp() returns, so the files are complete before a test body
        // runs the program.
        std::ofstream right(command.file("right.jsonl"));
        for (std::size_t number = 0; number < std::size(Runs); ++number) {
            lines.push_back(lineOf(number + 1, Runs[number]));
            (std::string(Runs[number].station) == "left" ? left : right) << lines.back().dump() << "\n";
        }
        // Run 1 belongs to the left station and is repeated at the end of the right one's file. A
        // reader must count it once, eight runs and not nine, and cannot take the order of the
        // lines for the order of time.
        right << lines.front().dump() << "\n";
    }
    Finished report(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--db", cluster.conninfoWithoutPassword()});
        return command.run(arguments);
    }
    Finished fromFiles(std::vector<std::string> arguments)
    {
        // --log takes both files, and its list ends at the next option, so the arguments given
        // must begin with one.
        arguments.insert(arguments.begin(), {"--log", "left.jsonl", "right.jsonl"});
        return command.run(arguments);
    }
    void importFiles()
    {
        const Finished imported = report({"--import", "left.jsonl", "right.jsonl"});
        ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    }
    // Binary mode writes the bytes as they are, so the cases decide where a line ends in \r\n and
    // where in \n.
    void writeSerials(const std::string& text) const { std::ofstream(command.file("batch.txt"), std::ios::binary) << text; }

    PostgresCluster cluster;
    FlashCommand command;
    std::vector<json> lines;
};

TEST_F(ModulesInReports, ImportedRunsKeepTheirSerialScanModeAndReflashFieldForField)
{
    importFiles();
    // Run 7, from the station without scans, must come back without the module and scan keys, and
    // run 6 with a null module; adding or dropping a null would fail here.
    for (const json& line : lines)
        EXPECT_EQ(storedLine(cluster, line["id"]), line);
}

TEST_F(ModulesInReports, TheDatabaseAnswersAsTheFilesDoInEveryForm)
{
    importFiles();
    // The list mixes both line endings and has a blank line, and no run carries SN-3.
    writeSerials("SN-1\nSN-2\r\n\nSN-3\n");
    // The questions include a serial no run has, a start that leaves out the first run of SN-1,
    // and an end at exactly the time of its third, where files and database must treat the limit
    // alike.
    const std::vector<std::vector<std::string>> asked{
        {"--module", "SN-1"},
        {"--module", "SN-1", "--since", "2026-12-12T08:30Z"},
        {"--module", OddSerial},
        {"--module", "SN-404"},
        {"--by", "module"},
        {"--by", "module", "--until", "2026-12-12T10:00Z"},
        {"--unflashed", "batch.txt"},
        {"--unflashed", "batch.txt", "--image", Image},
        {"--unflashed", "batch.txt", "--image", OtherImage},
    };
    for (const auto& arguments : asked)
        for (const char* form : {"", "--json", "--csv", "--html"}) {
            // The empty form asks for the plain text output, so no option is added for it.
            std::vector<std::string> given = arguments;
            if (*form)
                given.push_back(form);
            const bool page = given.back() == "--html";
            // Pages are compared for --module alone; --by module refuses to write one, as the last
            // test checks.
            if (page && arguments.front() != "--module")
                continue;
            SCOPED_TRACE(given[0] + " " + given[1] + " " + form);
            std::vector<std::string> database = given, files = given;
            if (page) {
                // The file name must follow --html directly. Each source gets a name of its own,
                // so the second page does not overwrite the first.
                database.push_back("database.html");
                files.push_back("files.html");
            }
            const Finished fromDatabase = report(database);
            const Finished fromTheFiles = fromFiles(files);
            EXPECT_EQ(fromDatabase.err, "");
            // The statuses are compared with each other and not with 0, since --unflashed ends
            // with 4 when it finds a serial to print.
            EXPECT_EQ(fromDatabase.exitStatus, fromTheFiles.exitStatus);
            EXPECT_EQ(fromDatabase.out, fromTheFiles.out);
            if (page) {
                EXPECT_EQ(withoutSource(flashtest::contentsOf(command.file("database.html"))),
                          withoutSource(flashtest::contentsOf(command.file("files.html"))));
            }
        }
}

TEST_F(ModulesInReports, AModulesRunsAreListedOldestFirstTheSerialEscapedWhereShownAndExactInJsonAndCsv)
{
    const Finished table = fromFiles({"--module", "SN-1"});
    EXPECT_EQ(table.exitStatus, 0) << table.err;
    // Run 1 appears once though both files hold it. The digest is cut to its first 12 digits, and
    // the seconds are 9.5 plus the run's number.
    EXPECT_EQ(table.out,
              "time                      station  port  image                      release  result               seconds\n"
              "2026-12-12T08:00:00.000Z  left     1-1   T728K_01.ccy 2bf9befbf77e  -        flashed              10.500\n"
              "2026-12-12T09:00:00.000Z  right    1-2   T728K_01.ccy 2bf9befbf77e  -        failed (BootError4)  11.500\n"
              "2026-12-12T10:00:00.000Z  right    1-3   T728K_01.ccy 2bf9befbf77e  -        flashed (re-flash)   12.500\n");

    const Finished json = fromFiles({"--module", OddSerial, "--json"});
    // The variable json hides the type of the same name, but json::parse still finds the type
    // because a lookup before :: passes over variables. Elsewhere in this test the bare name means
    // the variable, hence auto.
    const auto listed = json::parse(json.out);
    EXPECT_EQ(listed["module"], OddSerial);
    ASSERT_EQ(listed["runs"].size(), 1u);
    EXPECT_EQ(listed["runs"][0]["time"], "2026-12-12T11:00:00.000Z");

    const Finished page = fromFiles({"--module", OddSerial, "--html", "module.html"});
    EXPECT_EQ(page.exitStatus, 0) << page.err;
    const std::string html = flashtest::contentsOf(command.file("module.html"));
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    // Two escapings meet in the heading: control characters are spelled out as \x1b and \x0d, and
    // the quotes become &quot; for HTML.
    EXPECT_NE(html.find("<h1>Runs of module \\x1b[2K\\x0dSN,&quot;9&quot;</h1>"), std::string::npos) << html;

    const Finished grouped = fromFiles({"--by", "module", "--csv"});
    // Medians count flashed runs only: for (none) 15.5 and 16.5 give 16.000, and a group without a
    // flash leaves the field empty. Yield is flashed over runs, 2 of 3 for SN-1. Of the two runs
    // without a serial only the one under required scans is unscanned. The odd serial keeps its
    // raw control characters, with its quotes doubled as CSV needs.
    EXPECT_EQ(grouped.out,
              "module,runs,flashed,failed,cancelled,re-flashes,unscanned,yield,median seconds,commonest failures\r\n"
              "\"\x1b[2K\rSN,\"\"9\"\"\",1,0,1,0,0,0,0.0000,,BootError4 (1)\r\n"
              "(none),2,2,0,0,0,1,1.0000,16.000,\r\n"
              "SN-1,3,2,1,0,1,0,0.6667,11.500,BootError4 (1)\r\n"
              "SN-2,1,1,0,0,0,0,1.0000,13.500,\r\n"
              "SN-4,1,0,1,0,0,0,0.0000,,BootError4 (1)\r\n"
              "total,8,5,3,0,1,1,0.6250,13.500,BootError4 (3)\r\n");
    const Finished groupedText = fromFiles({"--by", "module"});
    EXPECT_EQ(groupedText.out.find('\x1b'), std::string::npos) << groupedText.out;
    // The text table goes to a terminal, so the control characters are spelled out there, while
    // the quotes stay as they are.
    EXPECT_NE(groupedText.out.find("\\x1b[2K\\x0dSN,\"9\"  1"), std::string::npos) << groupedText.out;
}

struct UnflashedCase {
    const char* given;
    std::string serials;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
};

// SN-1 counts as flashed although one of its runs failed. What is missing is printed once each in
// the order asked: SN-4, SN-1, SN-3, SN-1 gives SN-4 and SN-3. Blank lines are passed over, the
// last line needs no line end, and the digest may be in capitals. A line with a control character
// gives status 2 even where the other serials are flashed.
const UnflashedCase UnflashedCases[] = {
    {"every serial flashed", "SN-1\r\nSN-2\n\n   \n", {}, 0, "", ""},
    {"one never scanned, one only failed, one asked twice", "SN-4\nSN-1\nSN-3\nSN-1\n", {}, 4, "SN-4\nSN-3\n", ""},
    {"flashed, but not with that image", "SN-1\nSN-2", {"--image", ImageInCapitals}, 4, "SN-2\n", ""},
    {"a line of control characters: the rest checked, the batch not passed", "SN-1\nSN\t1\n", {}, 2, "",
     "t728k-report: batch.txt line 2: control characters: not checked\n"},
    {"as JSON", "SN-3\n", {"--json"}, 4, "{\"image\":null,\"unflashed\":[\"SN-3\"]}\n", ""},
};

TEST_F(ModulesInReports, UnflashedSerialsArePrintedAndTheirExitStatusStopsABatch)
{
    importFiles();
    for (const UnflashedCase& row : UnflashedCases) {
        SCOPED_TRACE(row.given);
        writeSerials(row.serials);
        std::vector<std::string> arguments{"--unflashed", "batch.txt"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        // Files and database are asked the same question and must both match the row exactly,
        // standard error included.
        for (const Finished& run : {report(arguments), fromFiles(arguments)}) {
            EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, row.err);
        }
    }
    const Finished missing = fromFiles({"--unflashed", "no-such.txt"});
    // A list that cannot be read gives 2 and not 4, so a script can tell it from a batch with
    // unflashed modules.
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err.rfind("t728k-report: cannot read no-such.txt", 0), 0u) << missing.err;
}

TEST_F(ModulesInReports, ChartsOfSerialsAndImagesThatAreNoSha256AreUsageErrors)
{
    // The rows are a page grouped by module, a digest cut short, --image without --unflashed,
    // --module together with --by, and a time limit on --unflashed.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--by", "module", "--html", "page.html"},
             {"--unflashed", "batch.txt", "--image", "2bf9"},
             {"--image", Image},
             {"--module", "SN-1", "--by", "station"},
             {"--unflashed", "batch.txt", "--since", "-1d"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const Finished run = fromFiles(arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(fromFiles({"--by", "module", "--html", "page.html"}).err,
              "t728k-report: --by module: the page charts stations and ports, not thousands of serials; give "
              "--json, --csv or neither (see t728k-report --help)\n");
    // The page was asked for twice by now, in the loop and just above; a refusal must come before
    // the file is created.
    EXPECT_FALSE(std::filesystem::exists(command.file("page.html")));
}

}  // namespace
