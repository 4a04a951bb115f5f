// The sender's place in the spool: kept beside it, moved past what is stored or set aside,
// started over where the file was cut short or replaced, and the runs of another database set aside.
#include "database/RecordShipper.h"

#include "platform/files/PathText.h"

#include <algorithm>
#include <sstream>

namespace {

// The few bytes of the position file: four numbers.
constexpr std::size_t PositionLongest = 128;

}  // namespace

FilePosition RecordShipper::loadPosition(const std::filesystem::path& positionFile, const std::optional<File>& spool,
                                         const std::filesystem::path& spoolPath, const Warning& warn)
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

std::filesystem::path RecordShipper::positionFileOf(const std::filesystem::path& spool)
{
    return std::filesystem::path(spool) += ".sent";
}

std::filesystem::path RecordShipper::rejectedFileOf(const std::filesystem::path& spool)
{
    return std::filesystem::path(spool) += ".rejected";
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

void RecordShipper::savePosition() const
{
    // Written aside and renamed over the old one: a crash leaves the old position or the
    // new, and an old one only sends a few records again.
    std::string text = std::to_string(sent.offset) + ' ' + std::to_string(sent.line);
    if (reading)
        text += ' ' + std::to_string(reading->identity().device) + ' ' + std::to_string(reading->identity().inode);
    replaceFileText(positionFileOf(spool), text + '\n');
}
