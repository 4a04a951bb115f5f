// The report's runs from the database, and the import of files into it (libpq).
#include "database/ConnectionString.h"
#include "database/Database.h"
#include "database/RunImport.h"
#include "platform/files/PathText.h"
#include "report/DatabaseSums.h"
#include "report/ReportSources.h"

#include <cstdio>

namespace {

// Connected, the table checked; or made ready, where the runs are to be stored.
std::variant<Database, Failure> reach(const std::string& conninfo, bool storing)
{
    // Checked before connecting, so a malformed string ends with the usage status and not as an
    // unreachable server.
    if (const auto problem = connectionStringProblem(conninfo))
        return Failure{ExitUsage, "--db: " + *problem};
    auto connected = Database::connect(conninfo);
    if (const auto* problem = std::get_if<std::string>(&connected))
        return Failure{ExitUnreachable, "cannot reach the database: " + *problem};
    Database& database = std::get<Database>(connected);
    // Only an import may prepare the table; a report just checks it. Wrong columns count as a
    // usage error, any other problem as an unreachable database.
    if (const auto problem = storing ? database.prepareRunsTable() : database.checkRunsTable())
        return Failure{problem->wrongColumns ? ExitUsage : ExitUnreachable, problem->text};
    // `database` refers into the variant, so a plain return would not move it out.
    return std::move(database);
}

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "imported 412 runs from 3 files: 380 new, 32 already stored", and what was not taken.
std::string importSummary(const ImportedRuns& counts, std::size_t filesRead, std::size_t filesUnread)
{
    // `counts.runs` includes the refused runs, so they come off first: 415 runs with 3 refused and
    // 380 added give "imported 412 runs", 380 new and 32 already stored.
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
    // The first item opens the clause and later ones follow a comma; with nothing left out, the
    // text ends after "already stored".
    for (std::size_t item = 0; item < notTaken.size(); ++item)
        text += (item ? ", " : "; not taken: ") + notTaken[item];
    return text + "\n";
}

}  // namespace

std::variant<std::unique_ptr<RunSums>, Failure> fromDatabase(const ReportOptions& options)
{
    // `options.db` is dereferenced unchecked: the caller must have set it.
    auto reached = reach(*options.db, false);
    if (auto* failure = std::get_if<Failure>(&reached))
        return std::move(*failure);
    // The sums take over the connection and query it later, so a query that fails then throws
    // SumsUnavailable to their user instead of returning a Failure here.
    return std::make_unique<DatabaseSums>(std::move(std::get<Database>(reached)), options.since, options.until);
}

std::variant<std::vector<WithdrawnRun>, Failure> withdrawnFromDatabase(const ReportOptions& options)
{
    auto reached = reach(*options.db, false);
    if (auto* failure = std::get_if<Failure>(&reached))
        return std::move(*failure);
    DatabaseSums sums(std::move(std::get<Database>(reached)), options.since, options.until);
    // The query runs within this call, so its exception can be turned into a Failure here.
    try {
        return sums.withdrawnRuns();
    } catch (const SumsUnavailable& problem) {
        return Failure{ExitUnreachable, std::string("cannot read the runs: ") + problem.what()};
    }
}

int importFiles(const ReportOptions& options)
{
    auto reached = reach(*options.db, true);
    if (const auto* failure = std::get_if<Failure>(&reached)) {
        warn(failure->text);
        return failure->status;
    }
    Database& database = std::get<Database>(reached);
    // One tally is handed to importRuns for every file, so the summary covers them all.
    ImportedRuns counts;
    std::size_t filesUnread = 0;
    for (const std::string& path : options.imports) {
        const auto problem = importRuns(database, pathOf(path), counts, warn);
        if (!problem)
            continue;
        warn(problem->text);
        // A lost database ends the import at once, without a summary; any other problem costs only
        // that file.
        if (problem->lost == ImportProblem::Lost::Database)
            return ExitUnreachable;
        ++filesUnread;
    }
    std::fputs(importSummary(counts, options.imports.size() - filesUnread, filesUnread).c_str(), stdout);
    // Runs already stored don't make the import partial, so they alone leave the status at
    // ExitReported.
    return counts.refused || counts.skipped || filesUnread ? ExitPartlyImported : ExitReported;
}
