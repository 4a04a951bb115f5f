/*
 * Decides where run records go and tells what did not get there. open settles it once: a shipper
 * with a spool file where a database is given, a plain log where only a log is, otherwise nowhere.
 * keep, finish and lost then ask for the shipper first and the log second, and problems come back
 * as text for the caller to show.
 */
#include "records/RunRecords.h"

#include "records/Database.h"
#include "records/Station.h"

std::variant<RunRecords, std::string> RunRecords::open(const std::optional<std::string>& log,
                                                       const std::optional<std::string>& db, RecordShipper::Warning warn)
{
    RunRecords records;
    if (!db) {
        if (log) {
            auto opened = RecordWriter::open(*log);
            if (const auto* problem = std::get_if<std::string>(&opened))
                return *problem;
            records.log = std::move(std::get<std::unique_ptr<RecordWriter>>(opened));
        }
        // With neither log nor database both pointers stay empty, and keep takes lines without
        // storing them or reporting a problem.
        return records;
    }
    if (const auto problem = recordsDatabaseProblem(*db))
        return *problem;
    if (log) {
        // Beside a database the log file serves as the spool, and no RecordWriter is opened here.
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

std::optional<std::string> RunRecords::keep(std::string_view line)
{
    if (shipper)
        return shipper->add(line);
    if (log)
        return log->append(line).problem;
    return std::nullopt;
}

std::optional<std::string> RunRecords::finish(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort)
{
    std::string told;
    if (shipper) {
        const std::size_t left = shipper->finish(limit, cutShort);
        if (left > 0)
            told = std::to_string(left) + (left == 1 ? " run" : " runs") + " only in " + spool +
                   ", not yet in the database: the next run with this file sends them";
    } else if (log) {
        log->appendWaiting();
    }
    // Asked after the last attempt above, so it counts what is still unwritten. Where both parts
    // apply, they are joined by "; ".
    if (const std::size_t unkept = lost(); unkept > 0)
        told += (told.empty() ? "" : "; ") + std::to_string(unkept) + (unkept == 1 ? " run's record" : " runs' records") +
                " could not be written to " + (shipper ? spool : log->path().string()) + " and " +
                (unkept == 1 ? "is" : "are") + " lost";
    if (told.empty())
        return std::nullopt;
    return told;
}

std::size_t RunRecords::lost() const
{
    if (shipper)
        return shipper->unwritten();
    return log ? log->waiting() : 0;
}
