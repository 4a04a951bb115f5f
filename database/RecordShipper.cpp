#include "database/RecordShipper.h"

#include "platform/threads/BackgroundThread.h"

#include <algorithm>

namespace {

// The final wait asks its caller whether to cut it short this often.
constexpr std::chrono::milliseconds CutSlice{20};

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
