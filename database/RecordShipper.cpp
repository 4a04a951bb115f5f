#include "database/RecordShipper.h"

#include "database/DatabaseIdentity.h"
#include "platform/files/PathText.h"
#include "platform/threads/BackgroundThread.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

namespace {

// The pause before trying an unreachable server again grows from the first to the last.
constexpr std::chrono::milliseconds FirstPause{100};
constexpr std::chrono::milliseconds LongestPause{2000};
// The final wait asks its caller whether to cut it short this often.
constexpr std::chrono::milliseconds CutSlice{20};

// The few bytes of the position file: four numbers.
constexpr std::size_t PositionLongest = 128;

FilePosition loadPosition(const std::filesystem::path& positionFile, const std::optional<File>& spool,
                          const std::filesystem::path& spoolPath, const RecordShipper::Warning& warn)
{
    FilePosition position;
    FileIdentity identity;
    std::istringstream saved(smallFileText(positionFile, PositionLongest));
    saved >> position.offset >> position.line;
    // Older positions name no file.
    const bool named = static_cast<bool>(saved >> identity.device >> identity.inode);
    // Another spool was put in place: start it over, the ids keep the database from doubling a run.
    if (!spool || position.line == 0 || (named && identity != spool->identity()))
        return {};
    // A position from elsewhere (a shrunk spool, an edit, another user) would skip runs or
    // read from mid-line: the whole file is sent again instead.
    char before = '\n';
    const bool pastTheEnd = position.offset > sizeNow(*spool);
    if (pastTheEnd ||
        (position.offset > 0 && (spool->readAt(position.offset - 1, std::span(&before, 1)) != 1 || before != '\n'))) {
        warn(textOf(positionFile) + " refused: byte " + std::to_string(position.offset) + " is " +
             (pastTheEnd ? "past the end of " : "not at the start of a line of ") + textOf(spoolPath) +
             "; sending that file from its start");
        return {};
    }
    return position;
}

// The records of `spool` from `from` on, a last line still being written aside: read a
// batch at a time, so that a spool of any size is never held.
std::size_t recordsFrom(const std::optional<File>& spool, FilePosition from)
{
    std::size_t records = 0;
    for (bool more = spool.has_value(); more;) {
        const auto read = readRecords(*spool, from, Database::BatchLimit, LastLine::Wait, [](const SkippedLine&) {});
        if (!read)
            break;
        records += read->records.size();
        from = read->next;
        more = read->records.size() == Database::BatchLimit;
    }
    return records;
}

}  // namespace

std::filesystem::path RecordShipper::positionFileOf(const std::filesystem::path& spool)
{
    return std::filesystem::path(spool) += ".sent";
}

std::filesystem::path RecordShipper::rejectedFileOf(const std::filesystem::path& spool)
{
    return std::filesystem::path(spool) += ".rejected";
}

std::variant<std::unique_ptr<RecordShipper>, std::string> RecordShipper::start(const std::filesystem::path& spool,
                                                                              std::string conninfo, Warning warn)
{
    if (spool.has_parent_path())
        makePrivateFolders(spool.parent_path());
    auto opened = RecordWriter::open(spool);
    if (auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    return std::unique_ptr<RecordShipper>(new RecordShipper(
        spool, std::move(std::get<std::unique_ptr<RecordWriter>>(opened)), std::move(conninfo), std::move(warn)));
}

RecordShipper::RecordShipper(const std::filesystem::path& spool, std::unique_ptr<RecordWriter> file,
                             std::string conninfo, Warning warn)
    : spool(spool), file(std::move(file)), conninfo(std::move(conninfo)), address(databaseAddress(this->conninfo)),
      warn(std::move(warn)), reading(File::forReading(spool)),
      sent(loadPosition(positionFileOf(spool), reading, spool, this->warn)),
      recordedBefore{reading ? reading->identity() : FileIdentity{}, reading ? sizeNow(*reading) : 0},
      sender(backgroundThread([this] {
          claimSpool(std::nullopt);
          countUnsent(recordedBefore.end);
          sendAll();
      }))
{
}

RecordShipper::~RecordShipper()
{
    if (sender.joinable())
        finish(std::chrono::milliseconds(0));
}

std::optional<std::string> RecordShipper::add(std::string_view line)
{
    const std::lock_guard lock(mutex);
    return count(file->append(line));
}

std::size_t RecordShipper::unwritten() const
{
    return file->waiting();
}

DatabaseReach RecordShipper::reach() const
{
    const std::lock_guard lock(mutex);
    return {available, availableSince, unsentLines};
}

std::optional<std::string> RecordShipper::count(const Appended& appended)
{
    if (appended.cutShort) {
        cut = true;
        lostToCut += std::exchange(unsentLines, 0);
    }
    unsentLines += appended.lines;
    linesAdded += appended.lines;
    if (appended.lines > 0)
        changed.notify_all();
    return appended.problem;
}

std::size_t RecordShipper::finish(std::chrono::milliseconds limit, const CutShort& cutShort)
{
    {
        std::unique_lock lock(mutex);
        count(file->appendWaiting());  // the disk may have room again
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const auto allStored = [this] { return caughtUp && linesCaughtUp == linesAdded; };
        // In slices, to hear the caller cut the wait short.
        while (!allStored() && std::chrono::steady_clock::now() < deadline && !(cutShort && cutShort()))
            changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + CutSlice));
        stopping = true;
        changed.notify_all();
    }
    sender.join();
    std::size_t left = recordsFrom(reading, sent);
    // The file at the path, where the sender had not moved on to it yet.
    if (!reading || file->following() != reading->identity())
        left += recordsFrom(File::forReading(spool), {});
    return left;
}

void RecordShipper::countUnsent(std::uint64_t end)
{
    if (!reading)
        return;
    // The lines after `end` are add()'s, counted as they are written. A spool cut short
    // meanwhile took the lines not yet counted with it: the count stops there.
    countLineEnds(*reading, sent.offset, end, [this](std::uint64_t lines) {
        const std::lock_guard lock(mutex);
        if (cut || stopping)
            return false;
        unsentLines += lines;
        return true;
    });
}

void RecordShipper::claimSpool(const std::optional<std::string>& id)
{
    const auto recorded = recordedTarget(spool);
    if (recorded && !sameDatabase(*recorded, address, id))
        setAsideRunsOf(*recorded);
    const bool sameAddress = recorded && recorded->address == address;
    const SpoolTarget ours{address, id ? id : (sameAddress ? recorded->id : std::nullopt)};
    if (recorded != ours && !recordTarget(spool, ours))
        warn("cannot write " + textOf(targetFileOf(spool)) + ", which names the database of the runs in " +
             textOf(spool));
}

void RecordShipper::setAsideRunsOf(const SpoolTarget& owner)
{
    if (!reading || reading->identity() != recordedBefore.file || sent.offset >= recordedBefore.end)
        return;
    const std::filesystem::path aside = setAsideFileOf(spool, owner);
    auto opened = RecordWriter::open(aside);
    std::variant<std::uint64_t, std::string> copied;
    if (auto* writer = std::get_if<std::unique_ptr<RecordWriter>>(&opened))
        copied = (*writer)->appendLinesOf(*reading, sent.offset, recordedBefore.end);
    else
        copied = std::get<std::string>(opened);
    std::uint64_t lines = 0;
    if (const auto* count = std::get_if<std::uint64_t>(&copied))
        lines = *count;
    else
        countLineEnds(*reading, sent.offset, recordedBefore.end, [&](std::uint64_t ends) {
            lines += ends;
            return true;
        });
    const std::string runs = std::to_string(lines) + (lines == 1 ? " run" : " runs");
    const std::string whose = textOf(spool) + ": " + runs + " recorded for the database " + targetText(owner) +
                              ", not for this one (" + targetText({address, std::nullopt}) + "), ";
    if (const auto* problem = std::get_if<std::string>(&copied))
        warn(whose + "are not sent here, and setting them aside failed (" + *problem + "): they stay in " +
             textOf(spool) + " only, from line " + std::to_string(sent.line));
    else
        warn(whose + "set aside in " + textOf(aside) + (lines == 1 ? "; to store it there: " : "; to store them there: ") +
             importCommand(owner, aside));
    // Lines too long for a record among them went aside with them.
    while (!overlongAhead.empty() && overlongAhead.front().start.offset < recordedBefore.end)
        overlongAhead.pop_front();
    moveSent({recordedBefore.end, sent.line + lines});
}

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

void RecordShipper::setAside(FilePosition at, const std::string& why)
{
    const std::filesystem::path file = rejectedFileOf(spool);
    std::optional<std::string> problem;
    if (!rejected) {
        auto opened = RecordWriter::open(file);
        if (auto* writer = std::get_if<std::unique_ptr<RecordWriter>>(&opened))
            rejected = std::move(*writer);
        else
            problem = std::get<std::string>(opened);
    }
    if (rejected)
        problem = rejected->appendLineOf(*reading, at.offset).problem;
    warn(textOf(spool) + " line " + std::to_string(at.line) + " set aside in " + textOf(file) + ": " + why +
         (problem ? "; " + *problem : ""));
}

void RecordShipper::moveSent(FilePosition next)
{
    if (next == sent)
        return;
    for (; !overlongAhead.empty() && overlongAhead.front().start.offset < next.offset; overlongAhead.pop_front())
        setAside(overlongAhead.front().start, overlongAhead.front().why);
    consumed(next.line - sent.line);
    sent = next;
    savePosition();
}

void RecordShipper::readFromStart()
{
    sent = {};
    warnedThrough = 0;
    overlongAhead.clear();
    savePosition();
}

void RecordShipper::consumed(std::size_t lines)
{
    const std::lock_guard lock(mutex);
    // Read before a cut the writer has found since: they were among those it counted lost.
    std::size_t& counted = cut ? lostToCut : unsentLines;
    counted -= std::min(counted, lines);
}

void RecordShipper::resumeAfterCut()
{
    const bool shrank = sizeNow(*reading) < sent.offset;
    std::size_t lost = 0;
    {
        const std::lock_guard lock(mutex);
        if (!cut && !shrank)
            return;
        lost = std::exchange(lostToCut, 0) + (cut ? 0 : std::exchange(unsentLines, 0));
        cut = false;
    }
    readFromStart();
    warn(textOf(spool) + " was cut short while in use (rotated with copytruncate?): " + std::to_string(lost) +
         (lost == 1 ? " run" : " runs") + " not yet in the database went with it; sending on from its new start");
}

bool RecordShipper::moveTo(FileIdentity writing)
{
    auto opened = File::forReading(spool);
    if (!opened || opened->identity() != writing)
        return false;
    reading = std::move(opened);
    readFromStart();
    return true;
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

void RecordShipper::savePosition() const
{
    // Written aside and renamed over the old one: a crash leaves the old position or the
    // new, and an old one only sends a few records again.
    std::string text = std::to_string(sent.offset) + ' ' + std::to_string(sent.line);
    if (reading)
        text += ' ' + std::to_string(reading->identity().device) + ' ' + std::to_string(reading->identity().inode);
    replaceFileText(positionFileOf(spool), text + '\n');
}
