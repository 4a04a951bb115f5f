// t728k-report: a report on the runs of t728k-flash, from the runs table of a
// PostgreSQL database or from JSON-lines files; the same runs give the same report.
// From either, a module's runs and the serials never flashed. And the way in for the
// runs of a station that keeps them in files only: --import.
#include "database/ConnectionString.h"
#include "platform/cli/LastResort.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/files/PathText.h"
#include "records/RecordFile.h"
#include "report/ModuleReport.h"
#include "report/ModuleRunsInFiles.h"
#include "report/Report.h"
#include "report/ReportHtml.h"
#include "report/ReportOptions.h"
#include "report/ReportSources.h"
#include "report/ReportText.h"
#include "report/RunTally.h"
#include "report/SerialList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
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
                                                 {Grouping::Release, "release"},
                                                 {Grouping::Module, "module"}};

// Records read from a file at a time: the files are summed as they are read, never held.
constexpr std::size_t RecordsReadAtOnce = 4096;

// Why `path` cannot be read, with the system's reason where a second try shows one.
std::string cannotRead(const std::string& path)
{
    errno = 0;
    const std::ifstream probe(pathOf(path), std::ios::binary);
    return "cannot read " + path + (probe || errno == 0 ? "" : std::string(": ") + std::strerror(errno));
}

// Hands each run of the files that began in the report's range to `take`, as the files are read.
std::optional<Failure> readFiles(const ReportOptions& options, const std::function<void(const RunRecord&)>& take)
{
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
                    take(record);
            anyRecord = anyRecord || !read->records.empty();
            from = read->next;
            more = read->records.size() == RecordsReadAtOnce;
        }
        // A file of lines none of which is a record is some other file, not a damaged one.
        if (!anyRecord && !warnings.empty())
            return Failure{ExitUsage, path + " holds no run record: not a file of JSON lines from t728k-flash"};
        std::ranges::for_each(warnings, warn);
    }
    return std::nullopt;
}

std::variant<std::unique_ptr<RunSums>, Failure> fromFiles(const ReportOptions& options)
{
    auto tally = std::make_unique<RunTally>(options.format == ReportFormat::Html ? chartedGroupings(options.by)
                                                                                 : std::vector{options.by});
    if (auto failure = readFiles(options, [&](const RunRecord& record) { tally->add(record); }))
        return std::move(*failure);
    return tally;
}

// Writes the whole page to the file at `path`; the exit status, the system's reason said
// where it could not.
int writePage(const std::string& path, const std::string& page)
{
    std::ofstream file(pathOf(path), std::ios::binary | std::ios::trunc);
    if (file)
        file.write(page.data(), static_cast<std::streamsize>(page.size()));
    if (file)
        file.close();
    if (!file) {
        warn("cannot write " + path + ": " + std::strerror(errno));
        return ExitUnwritten;
    }
    return ExitReported;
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

// The runs of the module asked for, from the database or the files.
std::variant<std::vector<RunRecord>, Failure> moduleRunsAsked(const ReportOptions& options)
{
    if (options.db)
        return moduleRunsFromDatabase(options);
    ModuleHistory history(*options.module);
    if (auto failure = readFiles(options, [&](const RunRecord& record) { history.add(record); }))
        return std::move(*failure);
    return history.runs();
}

// --module: the module's runs, in the form asked for.
int listModuleRuns(const ReportOptions& options)
{
    const auto listed = moduleRunsAsked(options);
    if (const auto* failure = std::get_if<Failure>(&listed)) {
        warn(failure->text);
        return failure->status;
    }
    const auto& runs = std::get<std::vector<RunRecord>>(listed);
    if (options.format == ReportFormat::Html)
        return writePage(options.htmlFile, moduleRunsHtml(*options.module, runs, rangeText(options)));
    const std::string text = options.format == ReportFormat::Json  ? moduleRunsJson(*options.module, runs)
                             : options.format == ReportFormat::Csv ? moduleRunsCsv(runs)
                                                                   : moduleRunsTable(runs);
    std::fputs(text.c_str(), stdout);
    return ExitReported;
}

// Those of the serials no run flashed, from the database or the files.
std::variant<std::vector<std::string>, Failure> unflashedAsked(const ReportOptions& options,
                                                               const std::vector<std::string>& serials)
{
    if (options.db)
        return unflashedFromDatabase(options, serials);
    UnflashedCheck check(serials, options.image);
    if (auto failure = readFiles(options, [&](const RunRecord& record) { check.add(record); }))
        return std::move(*failure);
    return check.unflashed();
}

// --unflashed: the serials of the file that no run flashed; a status a batch's script stops on.
int listUnflashed(const ReportOptions& options)
{
    const std::string& path = *options.unflashed;
    const auto list = readSerials(path);
    if (!list) {
        warn(cannotRead(path));
        return ExitUsage;
    }
    for (const std::string& refused : list->refused)
        warn(path + " " + refused + ": not checked");
    const auto found = unflashedAsked(options, list->serials);
    if (const auto* failure = std::get_if<Failure>(&found)) {
        warn(failure->text);
        return failure->status;
    }
    const auto& unflashed = std::get<std::vector<std::string>>(found);
    const std::string text = options.format == ReportFormat::Json  ? unflashedJson(unflashed, options.image)
                             : options.format == ReportFormat::Csv ? unflashedCsv(unflashed)
                                                                   : unflashedTable(unflashed);
    std::fputs(text.c_str(), stdout);
    if (!list->refused.empty())
        return ExitUsage;
    return unflashed.empty() ? ExitReported : ExitUnflashed;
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
    if (options.module)
        return listModuleRuns(options);
    if (options.unflashed)
        return listUnflashed(options);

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
            return writePage(options.htmlFile, reportHtml(makeReportCharts(sums, options.by, options.timeBin),
                                                          options.by, groupName, rangeText(options)));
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
