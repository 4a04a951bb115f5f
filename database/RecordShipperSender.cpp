// The sender's thread: its loop, each batch read and stored, the connection made when needed.
#include "database/RecordShipper.h"

#include "database/DatabaseIdentity.h"
#include "platform/files/PathText.h"

#include <algorithm>

namespace {

// The pause before trying an unreachable server again grows from the first to the last.
constexpr std::chrono::milliseconds FirstPause{100};
constexpr std::chrono::milliseconds LongestPause{2000};

}  // namespace

void RecordShipper::sendAll()
{
    std::chrono::milliseconds pause = FirstPause;
    std::unique_lock lock(mutex);
    while (!stopping) {
        const std::uint64_t added = linesAdded;
        lock.unlock();
        const Sending sending = sendNextBatch();
        lock.lock();
        if (sending == Sending::Failed) {
            changed.wait_for(lock, pause, [this] { return stopping.load(); });
            pause = std::min(pause * 2, LongestPause);
            continue;
        }
        pause = FirstPause;
        if (sending == Sending::CaughtUp) {
            caughtUp = true;
            linesCaughtUp = added;
            changed.notify_all();
            changed.wait(lock, [&] { return stopping || linesAdded != added; });
            caughtUp = false;
        }
    }
}

RecordShipper::Sending RecordShipper::sendNextBatch()
{
    // Asked before reading: every line written to a file the writer has left is in it by now.
    const FileIdentity writing = file->following();
    if (!reading)
        return moveTo(writing) ? Sending::Sent : Sending::Failed;
    const bool writerLeft = writing != reading->identity();
    if (!writerLeft)
        resumeAfterCut();
    const auto skipped = [this](const SkippedLine& line) {
        // Read again at every retry while the database is away: told once.
        if (line.start.line <= warnedThrough)
            return;
        warnedThrough = line.start.line;
        // Set aside once the runs before it are stored: a station started again and again
        // while the database is away copies it once.
        if (line.overlong)
            overlongAhead.push_back(line);
        else
            warn(textOf(spool) + " line " + std::to_string(line.start.line) + " skipped: " + line.why);
    };
    const auto read = readRecords(*reading, sent, Database::BatchLimit, writerLeft ? LastLine::Read : LastLine::Wait,
                                  skipped);
    if (!read) {
        changeAvailability(false, "cannot read " + textOf(spool));
        return Sending::Failed;
    }
    if (read->records.empty()) {
        moveSent(read->next);
        if (writerLeft)
            return moveTo(writing) ? Sending::Sent : Sending::Failed;
        return Sending::CaughtUp;
    }

    const FilePosition before = sent;
    std::optional<std::string> problem = connectOnce();
    // The runs read were another database's, set aside once its id was known.
    if (!problem && sent != before)
        return Sending::Sent;
    if (!problem)
        problem = store(*read);
    if (problem) {
        // Whatever went wrong, the next attempt starts on a new connection.
        database.reset();
        // A statement cut short by finish() is no news: finish() names what is left.
        if (!stopping)
            changeAvailability(false, *problem);
        return Sending::Failed;
    }
    moveSent(read->next);
    changeAvailability(true, "");
    return Sending::Sent;
}

std::optional<std::string> RecordShipper::store(const RecordsRead& read)
{
    const auto problem = database->store(read.records);
    if (!problem)
        return std::nullopt;
    if (!problem->refusedData)
        return problem->text;
    // One record spoils the whole statement: each goes alone to find it.
    for (std::size_t record = 0; record < read.records.size(); ++record) {
        const auto alone = database->store(std::span(read.records).subspan(record, 1));
        if (alone && !alone->refusedData) {
            moveSent(read.starts[record]);
            return alone->text;
        }
        if (alone) {
            // The lines before it first: the rejected file keeps the spool's order.
            moveSent(read.starts[record]);
            setAside(read.starts[record], "the database refuses it (" + alone->text + ")");
            // Moved past at once, so that it is named once.
            moveSent(record + 1 < read.records.size() ? read.starts[record + 1] : read.next);
        }
    }
    return std::nullopt;
}

std::optional<std::string> RecordShipper::connectOnce()
{
    if (database)
        return std::nullopt;
    auto connected = Database::connect(conninfo, [this] { return stopping.load(); });
    if (auto* problem = std::get_if<std::string>(&connected))
        return *problem;
    database.emplace(std::move(std::get<Database>(connected)));
    if (auto table = database->prepareRunsTable())
        return table->text;
    if (!identityChecked) {
        // A database without an id yet (its owner has not run init) matches by its address alone.
        const auto identity = databaseId(*database);
        if (const auto* id = std::get_if<std::optional<std::string>>(&identity)) {
            identityChecked = true;
            if (*id)
                claimSpool(*id);
        }
    }
    return std::nullopt;
}

void RecordShipper::changeAvailability(bool nowAvailable, const std::string& reason)
{
    if (nowAvailable == available)
        return;
    {
        const std::lock_guard lock(mutex);
        available = nowAvailable;
        availableSince = std::chrono::system_clock::now();
    }
    warn(available ? "the database takes the runs again; sending those waiting in " + textOf(spool)
                   : "the database does not take the runs (" + reason + "); they wait in " + textOf(spool));
}
