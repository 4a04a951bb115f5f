#include "records/RunRecords.h"

// This build has no database client: runs are kept in files and imported elsewhere.
std::variant<std::unique_ptr<RunRecords::Destination>, std::string> RunRecords::toDatabase(
    const std::optional<std::string>&, const std::string&, RecordShipper::Warning)
{
    return std::string("--db: this build keeps runs in files; give --log FILE and import them with "
                       "t728k-report --import on a PC with the database");
}
