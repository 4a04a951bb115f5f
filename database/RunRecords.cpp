/*
 * Holds one destination, chosen once in open() and asked by each later call: a database spool
 * where a database is given, else a plain log file, else none. A null destination is a valid
 * state, in which lines are dropped and the calls have nothing to tell and nothing lost. The count
 * from lost() is final only after finish(), which gives waiting lines one more try.
 */
#include "database/RunRecords.h"
#include "platform/files/PathText.h"

namespace {

// The log file alone, without a database.
class LogFile final : public RunRecords::Destination {
public:
    explicit LogFile(std::unique_ptr<RecordWriter> writer) : writer(std::move(writer)) {}

    std::optional<std::string> keep(std::string_view line) override { return writer->append(line).problem; }

    std::optional<std::string> finish(std::chrono::milliseconds, const RecordShipper::CutShort&) override
    {
        // What still waits after this try is not reported here: lost() counts it, and
        // RunRecords::finish() puts it into words.
        writer->appendWaiting();
        return std::nullopt;
    }

    std::size_t lost() const override { return writer->waiting(); }
    std::string path() const override { return textOf(writer->path()); }
    std::optional<DatabaseReach> database() const override { return std::nullopt; }

private:
    std::unique_ptr<RecordWriter> writer;
};

}  // namespace

std::variant<RunRecords, std::string> RunRecords::open(const std::optional<std::string>& log,
                                                       const std::optional<std::string>& db, RecordShipper::Warning warn)
{
    RunRecords records;
    // With a database the log is not opened here: its path goes along to become the spool.
    if (db) {
        auto shipped = toDatabase(log, *db, std::move(warn));
        if (auto* problem = std::get_if<std::string>(&shipped))
            return std::move(*problem);
        records.destination = std::move(std::get<std::unique_ptr<Destination>>(shipped));
    } else if (log) {
        auto opened = RecordWriter::open(pathOf(*log));
        if (auto* problem = std::get_if<std::string>(&opened))
            return std::move(*problem);
        records.destination = std::make_unique<LogFile>(std::move(std::get<std::unique_ptr<RecordWriter>>(opened)));
    }
    // The destination is still null where neither log nor database was given, which is no error.
    return records;
}

std::optional<std::string> RunRecords::keep(std::string_view line)
{
    return destination ? destination->keep(line) : std::nullopt;
}

std::optional<std::string> RunRecords::finish(std::chrono::milliseconds limit, const RecordShipper::CutShort& cutShort)
{
    if (!destination)
        return std::nullopt;
    std::string told = destination->finish(limit, cutShort).value_or("");
    // Counted only after the destination's finish(), whose last try can lower the number. With 2
    // runs unsent and 1 unwritten, both parts are joined: "2 runs only in ...; 1 run's record
    // could not be written to ... and is lost".
    if (const std::size_t unkept = lost(); unkept > 0)
        told += (told.empty() ? "" : "; ") + std::to_string(unkept) + (unkept == 1 ? " run's record" : " runs' records") +
                " could not be written to " + destination->path() + " and " + (unkept == 1 ? "is" : "are") + " lost";
    if (told.empty())
        return std::nullopt;
    return told;
}

std::size_t RunRecords::lost() const
{
    return destination ? destination->lost() : 0;
}

std::optional<DatabaseReach> RunRecords::database() const
{
    return destination ? destination->database() : std::nullopt;
}
