// A build without the database client (Windows): the report reads files only.
#include "report/ReportSources.h"

namespace {

const Failure FilesOnly{ExitUsage, "--db: this build reads runs from files only; give --log FILE, "
                                   "or run the report where the database is"};

}  // namespace

std::variant<std::unique_ptr<RunSums>, Failure> fromDatabase(const ReportOptions&)
{
    return FilesOnly;
}

std::variant<std::vector<WithdrawnRun>, Failure> withdrawnFromDatabase(const ReportOptions&)
{
    return FilesOnly;
}

int importFiles(const ReportOptions&)
{
    warn(FilesOnly.text);
    return FilesOnly.status;
}
