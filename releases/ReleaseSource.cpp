/*
 * Sorts what a database says, or fails to say, into the answers a station acts on, and decides
 * whether its kept copy may stand in. A failed connection goes through notConnected and an open
 * one through askForRelease; both give a ReleaseAnswer, and the second also brings the kept copy
 * in line with the database. Only after DatabaseUnreachable does the follower turn to usableCopy,
 * which reads the copy and changes nothing. The remaining functions word the holds and notices.
 */
#include "releases/ReleaseSource.h"

namespace {

// A copy of another database's release, kept at the same address (a server replaced, a
// staging database restored in its place), is forgotten once the database says whose it is.
void forgetForeignCopy(const CopyOwner& owner, const std::optional<std::string>& databaseId,
                       std::vector<std::string>& notes)
{
    auto kept = keptRelease(owner);
    const auto* copy = std::get_if<std::optional<KeptRelease>>(&kept);
    // The ids are compared as optionals: two missing ids count as equal, so a copy kept from a
    // database without an id stays as long as the database still has none. A copy that cannot be
    // read leaves `copy` null and is not touched here.
    if (!copy || !*copy || (*copy)->databaseId == databaseId)
        return;
    notes.push_back(lineText(owner.line) + ": the copy of its release came from another database; it is forgotten");
    if (const auto problem = keepLineRelease(owner, std::nullopt, std::nullopt, WallClock::now()))
        notes.push_back(*problem);
}

// What a server that answers said in place of the line's release: a refusal, or, where the
// connection is lost meanwhile, the database unreachable.
ReleaseAnswer failed(const Database& database, std::string why)
{
    // Asked after the failure, because the error text does not tell a lost connection from a
    // refused statement. The choice matters: unreachable lets the copy serve, refused holds new
    // modules.
    if (!database.open())
        return DatabaseUnreachable{std::move(why)};
    return ReleaseRefused{std::move(why)};
}

}  // namespace

ReleaseAnswer notConnected(const std::string& problem, const std::string& conninfo)
{
    // A timeout settles the answer by itself, so the silent server is not pinged as well.
    if (problem == NoAnswerInTime || !Database::answers(conninfo))
        return DatabaseUnreachable{problem};
    return ReleaseRefused{problem};
}

ReleaseAnswer askForRelease(Database& database, const CopyOwner& owner, std::vector<std::string>& notes)
{
    // The id is read before the release because both outcomes of the fetch need it: to label the
    // copy, or to recognise a foreign one. If it cannot be read, the copy stays as it was.
    auto identity = databaseIdentity(database);
    if (auto* problem = std::get_if<ReleaseProblem>(&identity))
        return failed(database, std::move(problem->text));
    const auto& databaseId = std::get<std::optional<std::string>>(identity);
    auto fetched = fetchCurrentRelease(database, owner.line);
    if (auto* problem = std::get_if<ReleaseProblem>(&fetched)) {
        forgetForeignCopy(owner, databaseId, notes);
        return failed(database, std::move(problem->text));
    }
    auto& current = std::get<std::optional<ReleasedImage>>(fetched);
    // An empty `current` goes through here too and makes the copy be forgotten. A copy that cannot
    // be written is only a note: the release still goes to the caller. This must come before
    // `current` is moved from.
    if (const auto problem = keepLineRelease(owner, current, databaseId, WallClock::now()))
        notes.push_back(*problem);
    return ReleaseRead{std::move(current)};
}

// 86400 s gives "1d", 129600 s "36h", 5400 s "90m" and 90 s "90s". Zero divides by every unit, so
// without its own test it would come out as "0d".
std::string offlineText(std::chrono::seconds limit)
{
    using namespace std::chrono_literals;
    // The largest unit that divides it, as the option is written.
    for (const auto& [unit, letter] : {std::pair{std::chrono::seconds(24h), 'd'}, {std::chrono::seconds(1h), 'h'},
                                       {std::chrono::seconds(1min), 'm'}})
        if (limit.count() != 0 && limit % unit == 0s)
            return std::to_string(limit / unit) + letter;
    return limit.count() == 0 ? "0" : std::to_string(limit.count()) + "s";
}

std::variant<KeptRelease, std::string> usableCopy(const CopyOwner& owner, std::chrono::seconds offlineFor,
                                                  WallClock::time_point now)
{
    if (offlineFor == std::chrono::seconds(0))
        return "this station uses no copy of a release (--offline-for 0)";
    auto kept = keptRelease(owner);
    if (auto* problem = std::get_if<std::string>(&kept))
        return "this station's copy of " + lineText(owner.line) + "'s release cannot be used: " + *problem;
    auto& copy = std::get<std::optional<KeptRelease>>(kept);
    if (!copy)
        return "this station has no copy of " + lineText(owner.line) + "'s release";
    const std::string confirmed = wallTimeText(copy->confirmed);
    // A confirmation in the future makes the age below negative, which would pass the limit until
    // the clock caught up, however old the copy really is.
    if (copy->confirmed > now)
        return "the copy of " + lineText(owner.line) + "'s release says the database confirmed it at " + confirmed +
               ", later than now (the clock was changed?): it is not used";
    // The limit itself still serves: with 12h, a copy confirmed at 08:00:00 is used up to and
    // including 20:00:00.
    if (now - copy->confirmed > offlineFor)
        return "the copy of " + lineText(owner.line) + "'s release was last confirmed by the database at " + confirmed +
               ", longer ago than --offline-for " + offlineText(offlineFor) + ": it is not used";
    return std::move(*copy);
}

LineHold refusedHold(const std::string& line, const std::string& why)
{
    return {lineText(line) + ": its release cannot be read", "its release cannot be read (" + why + ")"};
}

LineHold noCopyHold(const std::string& line)
{
    return {lineText(line) + ": the database cannot be reached", "the database cannot be reached and no copy serves"};
}

std::string refusedNotice(const std::string& line, const std::string& why, WallClock::time_point since)
{
    return lineText(line) + ": the database answers but does not give its release (" + why +
           "): no new module is started, " + sinceText(since);
}

std::string onCopyNotice(const std::string& line, const std::string& why, const KeptRelease& copy,
                         WallClock::time_point since)
{
    return "cannot reach the database (" + why + "): " + lineText(line) + " goes on with its last known release, " +
           releaseText(copy.image.release) + ", this station's copy, confirmed by the database at " +
           wallTimeText(copy.confirmed) + "; " + sinceText(since);
}

// `copyProblem` is usableCopy's reason, set in mid-sentence: those texts therefore start in lower
// case and end without a full stop.
std::string noCopyNotice(const std::string& line, const std::string& why, const std::string& copyProblem,
                         WallClock::time_point since)
{
    return "cannot reach the database (" + why + ") and " + copyProblem + ": " + lineText(line) +
           " starts no new module, " + sinceText(since);
}

