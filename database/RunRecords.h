// Where each finished run's JSON line goes, for every front end that keeps records:
// the log file alone, or, with a database, the spool its shipper sends from (the
// log where one is given, the default spool otherwise).
#pragma once

#include "database/RecordShipper.h"
#include "records/RecordWriter.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// At the end, the database gets this long at most to take the last runs.
inline constexpr std::chrono::seconds LastRunsWait{3};

class RunRecords {
public:
    // Opens the log or the spool, and checks the database where one is given; or what
    // the operator is told when either cannot be used. `warn` gets the shipper's
    // one-line warnings (the database away, back; a line skipped) on its own thread.
    static std::variant<RunRecords, std::string> open(const std::optional<std::string>& log,
                                                      const std::optional<std::string>& db, RecordShipper::Warning warn);

    // A finished run's line, from any thread; never waits for the database. What the
    // operator is told at once where the file cannot take it whole (a full disk): it
    // waits in memory and goes before the next line.
    std::optional<std::string> keep(std::string_view line);

    // Once, after the last run: tries the lines that wait once more, gives the database
    // at most `limit` for the runs it has not stored yet, or until `cutShort` says so,
    // then stops sending. What the operator is told of runs still only in the file and
    // of runs not kept at all, if any.
    std::optional<std::string> finish(std::chrono::milliseconds limit = LastRunsWait,
                                      const RecordShipper::CutShort& cutShort = {});
    // After finish(): runs whose lines no file took, lost.
    std::size_t lost() const;
    // From any thread: whether the database takes the runs; none without a database.
    std::optional<DatabaseReach> database() const;

    // Where the lines go: the log file alone, or the spool a shipper sends from.
    class Destination {
    public:
        virtual ~Destination() = default;
        virtual std::optional<std::string> keep(std::string_view line) = 0;
        // Tries the lines that wait once more; what the operator is told of runs still only in the file.
        virtual std::optional<std::string> finish(std::chrono::milliseconds limit,
                                                  const RecordShipper::CutShort& cutShort) = 0;
        virtual std::size_t lost() const = 0;
        virtual std::string path() const = 0;
        virtual std::optional<DatabaseReach> database() const = 0;
    };

private:
    RunRecords() = default;

    // The spool (`log`, or the default one) and its shipper to the database `db`; or why
    // not. The build picks the file that defines it: one with the database, one without.
    static std::variant<std::unique_ptr<Destination>, std::string> toDatabase(const std::optional<std::string>& log,
                                                                              const std::string& db,
                                                                              RecordShipper::Warning warn);

    std::unique_ptr<Destination> destination;  // none where the runs are kept nowhere
};
