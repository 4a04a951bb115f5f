// A report's sums computed by the server where the rows are: a few queries per report,
// each grouping the runs of the range and returning only the groups' rows, so that a
// year of runs costs the report neither the time to fetch them nor the memory.
#pragma once

#include "database/Database.h"
#include "report/Report.h"

#include <cstdint>
#include <optional>
#include <string>

class DatabaseSums : public RunSums {
public:
    // The runs that began in [since, until), milliseconds since 1970 UTC.
    DatabaseSums(Database database, std::optional<std::int64_t> since, std::optional<std::int64_t> until);

    GroupedSums groups(Grouping grouping) override;
    std::vector<FailureSums> failures() override;
    std::vector<SecondsBinSums> secondsBins(double width, const std::vector<std::string>& slowPorts) override;
    std::optional<std::string> oneLine() override;
    std::optional<TimeSpan> timeSpan() override;
    // The range's runs that flashed a release their line withdrew after they began, by time.
    std::vector<WithdrawnRun> withdrawnRuns();

private:
    // The runs, each with its cause of failure as "cause", to select from as "runs"; the
    // first call also sets the connection up for counting.
    const std::string& runs();
    // The rows of a query on the range ($1, $2) and `more` parameters after them.
    std::vector<Database::Row> select(const std::string& statement, const std::vector<std::string>& more = {});

    Database database;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> runsWithCause;  // once the connection is set up
};
