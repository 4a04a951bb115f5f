// t728k-report: a report on the runs of t728k-flash, from the runs table of a
// PostgreSQL database or from JSON-lines files; the same runs give the same report.
// And the way in for the runs of a station that keeps them in files only: --import.
#include "database/ConnectionString.h"
#include "platform/cli/LastResort.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/files/PathText.h"
#include "records/RecordFile.h"
#include "report/Report.h"
#include "report/ReportHtml.h"
#include "report/ReportOptions.h"
#include "report/ReportSources.h"
#include "report/ReportText.h"
#include "report/RunTally.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace {

const std::map<Grouping, std::string> GroupNames{{Grouping::Station, "station"},
                                                 {Grouping::Port, "port"},
                                                 {Grouping::Image, "image"},
                                                 {Grouping::Hour, "hour"},
                                                 {Grouping::Day, "day"},
                                                 {Grouping::Week, "week"},
                                                 {Grouping::Status, "status"},
                                                 {Grouping::Line, "line"},
                                                 {Grouping::Release, "release"}};

// Records read from a file at a time: the files are summed as they are read, never held.
constexpr std::size_t RecordsReadAtOnce = 4096;

// Why `path` cannot be read, with the system's reason where a second try shows one.
std::string cannotRead(const std::string& path)
{
    errno = 0;
    const std::ifstream probe(pathOf(path), std::ios::binary);
    return "cannot read " + path + (probe || errno == 0 ? "" : std::string(": ") + std::strerror(errno));
}

std::variant<std::unique_ptr<RunSums>, Failure> fromFiles(const ReportOptions& options)
{
    auto tally = std::make_unique<RunTally>(options.format == ReportFormat::Html ? chartedGroupings(options.by)
                                                                                 : std::vector{options.by});
    for (const std::string& path : options.logs) {
        std::vector<std::string> warnings;
        const auto skipped = [&](const SkippedLine& line) {
            warnings.push_back(path + " line " + std::to_string(line.start.line) + " skipped: " + line.why);
        };
        const auto file = File::forReading(pathOf(path));
        bool anyRecord = false;
        FilePosition from;
        for (bool more = true; more;) {
            const auto read = file ? readRecords(*file, from, RecordsReadAtOnce, LastLine::Read, skipped) : std::nullopt;
            if (!read)
                return Failure{ExitUsage, cannotRead(path)};
            for (const RunRecord& record : read->records)
                if ((!options.since || record.time >= *options.since) && (!options.until || record.time < *options.until))
                    tally->add(record);
            anyRecord = anyRecord || !read->records.empty();
            from = read->next;
            more = read->records.size() == RecordsReadAtOnce;
        }
        // A file of lines none of which is a record is some other file, not a damaged one.
        if (!anyRecord && !warnings.empty())
            return Failure{ExitUsage, path + " holds no run record: not a file of JSON lines from t728k-flash"};
        std::ranges::for_each(warnings, warn);
    }
    return tally;
}

// Writes the whole text to the file at `path`; the system's reason where it could not.
std::optional<std::string> writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(pathOf(path), std::ios::binary | std::ios::trunc);
    if (file)
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file)
        file.close();
    if (!file)
        return std::strerror(errno);
    return std::nullopt;
}

// --withdrawn: the list a recall starts from, in the form asked for.
int listWithdrawn(const ReportOptions& options)
{
    const auto listed = withdrawnFromDatabase(options);
    if (const auto* failure = std::get_if<Failure>(&listed)) {
        warn(failure->text);
        return failure->status;
    }
    const auto& runs = std::get<std::vector<WithdrawnRun>>(listed);
    const std::string text = options.format == ReportFormat::Json  ? withdrawnJson(runs)
                             : options.format == ReportFormat::Csv ? withdrawnCsv(runs)
                                                                   : withdrawnTable(runs);
    std::fputs(text.c_str(), stdout);
    return ExitReported;
}

}  // namespace

void warn(const std::string& text)
{
    std::fprintf(stderr, "t728k-report: %s\n", text.c_str());
}

namespace {

int report(int argc, char** argv)
{
    Utf8Arguments arguments(argc, argv);
    const auto parsed = parseReportCommandLine(arguments.count(), arguments.values(), std::chrono::system_clock::now());
    if (const auto* early = std::get_if<ReportExit>(&parsed)) {
        std::fputs(early->text.c_str(), early->toStandardError ? stderr : stdout);
        return early->status;
    }
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    if (const auto warning = options.db ? passwordWarning(*options.db) : std::nullopt)
        warn(*warning);
    if (!options.imports.empty())
        return importFiles(options);
    if (options.withdrawn)
        return listWithdrawn(options);

    auto source = options.db ? fromDatabase(options) : fromFiles(options);
    if (const auto* failure = std::get_if<Failure>(&source)) {
        warn(failure->text);
        return failure->status;
    }
    RunSums& sums = *std::get<std::unique_ptr<RunSums>>(source);
    const std::string& groupName = GroupNames.at(options.by);
    try {
        if (options.format == ReportFormat::Html) {
            const auto span = options.timeBin ? sums.timeSpan() : std::nullopt;
            if (const auto problem = span ? timeBinProblem(*options.timeBin, *span) : std::nullopt) {
                std::fputs(problem->text.c_str(), stderr);
                return problem->status;
            }
            const std::string page = reportHtml(makeReportCharts(sums, options.by, options.timeBin), options.by,
                                                groupName, rangeText(options));
            if (const auto problem = writeFile(options.htmlFile, page)) {
                warn("cannot write " + options.htmlFile + ": " + *problem);
                return ExitUnwritten;
            }
            return ExitReported;
        }
        const Report report = makeReport(sums, options.by);
        switch (options.format) {
        case ReportFormat::Table: std::fputs(reportTable(report, groupName).c_str(), stdout); break;
        case ReportFormat::Json: std::fputs(reportJson(report, groupName).c_str(), stdout); break;
        case ReportFormat::Csv: std::fputs(reportCsv(report, groupName).c_str(), stdout); break;
        case ReportFormat::Html: break;
        }
    } catch (const SumsUnavailable& problem) {
        warn(std::string("cannot read the runs: ") + problem.what());
        return ExitUnreachable;
    }
    return ExitReported;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("t728k-report", ExitBroken, [&] { return report(argc, argv); });
}
