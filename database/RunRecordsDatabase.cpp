/*
 * Builds the destination that has a database behind it: checks the connection, settles which file
 * is the spool, then starts a shipper on it and wraps both. Lines go to the shipper, which also
 * answers for the counts and the database's state, while the spool's path is kept as text for
 * messages. A failing step returns its text before the next one begins, so a refused database
 * leaves no shipper started.
 */
#include "database/RunRecords.h"

#include "database/Database.h"
#include "platform/files/PathText.h"
#include "records/StationDefaults.h"

namespace {

// The spool its shipper sends to the database from.
class ShippedSpool final : public RunRecords::Destination {
public:
    ShippedSpool(std::unique_ptr<RecordShipper> shipper, std::string spool)
        : shipper(std::move(shipper)), spool(std::move(spool))
    {
    }

    std::optional<std::string> keep(std::string_view line) override { return shipper->add(line); }

    std::optional<std::string> finish(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort) override
    {
        const std::size_t left = shipper->finish(limit, cutShort);
        if (left == 0)
            return std::nullopt;
        return std::to_string(left) + (left == 1 ? " run" : " runs") + " only in " + spool +
               ", not yet in the database: the next run with this file and database sends them";
    }

    std::size_t lost() const override { return shipper->unwritten(); }
    std::string path() const override { return spool; }
    std::optional<DatabaseReach> database() const override { return shipper->reach(); }

private:
    std::unique_ptr<RecordShipper> shipper;
    std::string spool;
};

}  // namespace

std::variant<std::unique_ptr<RunRecords::Destination>, std::string> RunRecords::toDatabase(
    const std::optional<std::string>& log, const std::string& db, RecordShipper::Warning warn)
{
    // A database that is merely away passes this check, so a station can start during an outage
    // and spool its runs; a refused connection or a table with wrong columns stops here.
    if (const auto problem = recordsDatabaseProblem(db))
        return *problem;
    std::string spool;
    if (log) {
        spool = *log;
    } else {
        const auto fallback = defaultSpool();
        if (const auto* problem = std::get_if<std::string>(&fallback))
            return *problem;
        spool = textOf(std::get<std::filesystem::path>(fallback));
    }
    auto started = RecordShipper::start(pathOf(spool), db, std::move(warn));
    if (const auto* problem = std::get_if<std::string>(&started))
        return *problem;
    // The shipper's path was made from `spool` above, so its text can be moved away only now.
    return std::make_unique<ShippedSpool>(std::move(std::get<std::unique_ptr<RecordShipper>>(started)),
                                          std::move(spool));
}
