#include "records/RunRecords.h"

#include "records/Database.h"
#include "records/Station.h"

std::variant<RunRecords, std::string> RunRecords::open(const std::optional<std::string>& log,
                                                       const std::optional<std::string>& db, RecordShipper::Warning warn)
{
    RunRecords records;
    if (!db) {
        if (log) {
            auto opened = LineSink::appendingTo(*log);
            if (const auto* problem = std::get_if<std::string>(&opened))
                return *problem;
            records.log.emplace(std::move(std::get<LineSink>(opened)));
        }
        return records;
    }
    if (const auto problem = recordsDatabaseProblem(*db))
        return *problem;
    if (log) {
        records.spool = *log;
    } else {
        const auto spool = defaultSpool();
        if (const auto* problem = std::get_if<std::string>(&spool))
            return *problem;
        records.spool = std::get<std::filesystem::path>(spool).string();
    }
    auto started = RecordShipper::start(records.spool, *db, std::move(warn));
    if (const auto* problem = std::get_if<std::string>(&started))
        return *problem;
    records.shipper = std::move(std::get<std::unique_ptr<RecordShipper>>(started));
    return records;
}

void RunRecords::keep(std::string_view line)
{
    if (shipper)
        shipper->add(line);
    else if (log)
        log->write(line);
}

std::optional<std::string> RunRecords::finish(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort)
{
    if (!shipper)
        return std::nullopt;
    const std::size_t left = shipper->finish(limit, cutShort);
    if (left == 0)
        return std::nullopt;
    return std::to_string(left) + (left == 1 ? " run" : " runs") + " only in " + spool +
           ", not yet in the database: the next run with this file sends them";
}
