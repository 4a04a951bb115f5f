// t728k-report: a report on the runs of t728k-flash, from the runs table of a
// PostgreSQL database or from JSON-lines files; the same runs give the same report.
// And the way in for the runs of a station that keeps them in files only: --import.
#include "records/ConnectionString.h"
#include "records/Database.h"
#include "records/RecordFile.h"
#include "records/Report.h"
#include "records/RunImport.h"
#include "report/ReportOptions.h"
#include "report/ReportText.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int ExitReported = 0;
constexpr int ExitUnreachable = 1;  // the database did not answer
constexpr int ExitUsage = 2;        // bad command line, connection string, table or file
constexpr int ExitPartlyImported = 3;  // a line, a run or a file of those to import not taken

const std::map<Grouping, std::string> GroupNames{{Grouping::Station, "station"},
                                                 {Grouping::Port, "port"},
                                                 {Grouping::Image, "image"},
                                                 {Grouping::Hour, "hour"},
                                                 {Grouping::Status, "status"}};

struct Failure {
    int status;
    std::string text;
};

void warn(const std::string& text)
{
    std::fprintf(stderr, "t728k-report: %s\n", text.c_str());
}

// Connected, the table checked; or made ready, where the runs are to be stored.
std::variant<Database, Failure> reach(const std::string& conninfo, bool storing)
{
    if (const auto problem = connectionStringProblem(conninfo))
        return Failure{ExitUsage, "--db: " + *problem};
    auto connected = Database::connect(conninfo);
    if (const auto* problem = std::get_if<std::string>(&connected))
        return Failure{ExitUnreachable, "cannot reach the database: " + *problem};
    Database& database = std::get<Database>(connected);
    if (const auto problem = storing ? database.prepareRunsTable() : database.checkRunsTable())
        return Failure{problem->wrongColumns ? ExitUsage : ExitUnreachable, problem->text};
    return std::move(database);
}

std::variant<std::vector<RunRecord>, Failure> fromDatabase(const ReportOptions& options)
{
    auto reached = reach(*options.db, false);
    if (auto* failure = std::get_if<Failure>(&reached))
        return std::move(*failure);
    auto fetched = std::get<Database>(reached).fetch(options.since, options.until);
    if (const auto* problem = std::get_if<std::string>(&fetched))
        return Failure{ExitUnreachable, "cannot read the runs: " + *problem};
    return std::move(std::get<std::vector<RunRecord>>(fetched));
}

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "imported 412 runs from 3 files: 380 new, 32 already stored", and what was not taken.
std::string importSummary(const ImportedRuns& counts, std::size_t filesRead, std::size_t filesUnread)
{
    std::string text = "imported " + counted(counts.runs - counts.refused, "run", "runs") + " from " +
                       counted(filesRead, "file", "files") + ": " + std::to_string(counts.added) + " new, " +
                       std::to_string(counts.runs - counts.refused - counts.added) + " already stored";
    std::vector<std::string> notTaken;
    if (counts.refused)
        notTaken.push_back(counted(counts.refused, "run", "runs") + " the database refuses");
    if (counts.skipped)
        notTaken.push_back(counted(counts.skipped, "line", "lines") + " without a run record");
    if (filesUnread)
        notTaken.push_back(counted(filesUnread, "file", "files") + " that cannot be read");
    for (std::size_t item = 0; item < notTaken.size(); ++item)
        text += (item ? ", " : "; not taken: ") + notTaken[item];
    return text + "\n";
}

int importFiles(const ReportOptions& options)
{
    auto reached = reach(*options.db, true);
    if (const auto* failure = std::get_if<Failure>(&reached)) {
        warn(failure->text);
        return failure->status;
    }
    Database& database = std::get<Database>(reached);
    ImportedRuns counts;
    std::size_t filesUnread = 0;
    for (const std::string& path : options.imports) {
        const auto problem = importRuns(database, path, counts, warn);
        if (!problem)
            continue;
        warn(problem->text);
        if (problem->lost == ImportProblem::Lost::Database)
            return ExitUnreachable;
        ++filesUnread;
    }
    std::fputs(importSummary(counts, options.imports.size() - filesUnread, filesUnread).c_str(), stdout);
    return counts.refused || counts.skipped || filesUnread ? ExitPartlyImported : ExitReported;
}

std::variant<std::vector<RunRecord>, Failure> fromFiles(const ReportOptions& options)
{
    std::vector<RunRecord> records;
    for (const std::string& path : options.logs) {
        std::vector<std::string> warnings;
        const auto skipped = [&](std::uint64_t line, const std::string& why) {
            warnings.push_back(path + " line " + std::to_string(line) + " skipped: " + why);
        };
        auto read = readRecords(path, {}, SIZE_MAX, LastLine::Read, skipped);
        if (!read)
            return Failure{ExitUsage, "cannot read " + path};
        // A file of lines none of which is a record is some other file, not a damaged one.
        if (read->records.empty() && read->skipped)
            return Failure{ExitUsage, path + " holds no run record: not a file of JSON lines from t728k-flash"};
        std::ranges::for_each(warnings, warn);
        for (RunRecord& record : read->records)
            if ((!options.since || record.time >= *options.since) && (!options.until || record.time < *options.until))
                records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto parsed = parseReportCommandLine(argc, argv, std::chrono::system_clock::now());
    if (const auto* early = std::get_if<ReportExit>(&parsed)) {
        std::fputs(early->text.c_str(), early->toStandardError ? stderr : stdout);
        return early->status;
    }
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    if (const auto warning = options.db ? passwordWarning(*options.db) : std::nullopt)
        warn(*warning);
    if (!options.imports.empty())
        return importFiles(options);

    auto records = options.db ? fromDatabase(options) : fromFiles(options);
    if (const auto* failure = std::get_if<Failure>(&records)) {
        warn(failure->text);
        return failure->status;
    }
    const Report report = makeReport(std::get<std::vector<RunRecord>>(records), options.by);
    const std::string& groupName = GroupNames.at(options.by);
    switch (options.format) {
    case ReportFormat::Table: std::fputs(reportTable(report, groupName).c_str(), stdout); break;
    case ReportFormat::Json: std::fputs(reportJson(report, groupName).c_str(), stdout); break;
    case ReportFormat::Csv: std::fputs(reportCsv(report, groupName).c_str(), stdout); break;
    }
    return ExitReported;
}
