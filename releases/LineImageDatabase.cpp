/*
 * Finds what a line's station is to flash and keeps it up to date. lineImage asks currentRelease
 * for the line's standing, which comes from the database or, if that cannot be reached, from the
 * station's copy; it then takes those bytes or checks the given file against them by SHA-256.
 * followLine carries on from that result, and turns each later change into a new RunImage through
 * the same takeRelease. What the operator should know gathers in the notes on the way.
 */
#include "releases/LineImage.h"

#include "releases/ReleaseFollower.h"
#include "releases/ReleaseSource.h"

namespace {

// The release as the runs send it, its bytes held while any run does.
void takeRelease(RunImage& into, const std::string& line, ReleasedImage&& released)
{
    const ReleaseEvent& release = released.release;
    // `owned` is filled first, as the image is made from its bytes and its size. `release` refers
    // to another member of `released`, so it stays readable after this move.
    into.owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(released.bytes));
    into.image = FlashImage{release.name, *into.owned, static_cast<int32_t>(into.owned->size() / PageSize), release.sha256};
    into.release = {line, release.sha256, false, releasedText(release)};
}

// Translates between ReleaseFollower, which speaks of releases, and the caller's ReleaseChanged,
// which takes an image ready for the runs.
class DatabaseLineFollower final : public LineFollower {
public:
    // The follower is told what the station started with, so that it can tell a change: the
    // SHA-256 of its image, or none where it started on hold.
    DatabaseLineFollower(const LineChoice& choice, const LineImage& start, ReleaseChanged changed,
                         ReleasesWithdrawn withdrawn, FollowerWarning warn)
        : follower({choice.database, choice.line, choice.offlineFor},
                   {start.standing.hold ? std::nullopt : std::optional(start.image.sha256), start.standing},
                   [line = choice.line, changed = std::move(changed)](ReleaseFollower::Now now) {
                       if (!now.release) {
                           changed(nullptr, now.standing, now.notice);
                           return;
                       }
                       // A new object for each change: a run that still holds the image before
                       // keeps it, with its bytes, until it lets go.
                       auto image = std::make_shared<RunImage>();
                       takeRelease(*image, line, std::move(*now.release));
                       changed(std::move(image), now.standing, now.notice);
                   },
                   std::move(warn), std::move(withdrawn))
    {
    }

private:
    ReleaseFollower follower;
};

// The line's release as the database gives it, or, only while it cannot be reached, the
// station's copy; nullopt where the line has none in force or the database refuses it.
struct Found {
    std::optional<ReleasedImage> current;
    LineStanding standing;
    std::optional<std::string> refused;  // why a server that answers did not give it
    std::optional<std::string> releaseNote{};  // the release the database gave
};

// Of the three answers, only an unreachable database leads to the station's copy. An error text is
// returned only where that copy cannot serve either; a line without a release, or a refusal, is a
// Found with a hold.
std::variant<Found, std::string> currentRelease(const LineChoice& choice, std::vector<std::string>& notes)
{
    const CopyOwner owner = copyOwner(choice.database, choice.line);
    auto connected = Database::connect(choice.database);
    auto* database = std::get_if<Database>(&connected);
    ReleaseAnswer answer = database ? askForRelease(*database, owner, notes)
                                    : notConnected(std::get<std::string>(connected), choice.database);
    const auto now = WallClock::now();
    if (auto* read = std::get_if<ReleaseRead>(&answer)) {
        if (!read->current) {
            // Said once at the start, where a mistyped line shows: only a help, so a refusal
            // here changes nothing of the hold.
            auto never = neverReleased(*database, choice.line);
            if (auto* text = std::get_if<std::optional<std::string>>(&never); text && *text)
                notes.push_back(std::move(**text));
            return Found{std::nullopt, {noReleaseHold(choice.line)}, std::nullopt};
        }
        // Put into words before the next line moves the release away.
        std::string note = lineText(choice.line) + ": " + releaseText(read->current->release);
        return Found{std::move(read->current), {}, std::nullopt, std::move(note)};
    }
    // A server that refuses has answered, so the copy is not tried, even where a recent one
    // exists.
    if (auto* refused = std::get_if<ReleaseRefused>(&answer)) {
        notes.push_back(refusedNotice(choice.line, refused->why, now));
        return Found{std::nullopt, {refusedHold(choice.line, refused->why)}, refused->why};
    }
    const std::string& why = std::get<DatabaseUnreachable>(answer).why;
    auto copy = usableCopy(owner, choice.offlineFor, now);
    if (const auto* problem = std::get_if<std::string>(&copy))
        return "cannot reach the database (" + why + ") and " + *problem + ": nothing flashed";
    KeptRelease& kept = std::get<KeptRelease>(copy);
    // The notice reads the kept release, so it must come before its image is moved into the
    // result.
    notes.push_back(onCopyNotice(choice.line, why, kept, now));
    return Found{std::move(kept.image), {std::nullopt, now}, std::nullopt};
}

}  // namespace

std::variant<LineImage, std::string> lineImage(const LineChoice& choice, std::span<std::uint8_t, ImageBufferSize> fileBuffer)
{
    LineImage chosen;
    // Set at once, so that the image names its line even where no release is found or the file is
    // not the release.
    chosen.release.line = choice.line;
    auto searched = currentRelease(choice, chosen.notes);
    if (const auto* problem = std::get_if<std::string>(&searched)) {
        // An engineering bench flashes its file whatever the line's release.
        if (!choice.imagePath || !choice.unreleased)
            return *problem;
        // The text lies inside `searched`, so it is copied to the notes before the next line
        // overwrites it. The empty Found lets the file go on through the checks below.
        chosen.notes.push_back(*problem);
        searched = Found{};
    }
    Found& found = std::get<Found>(searched);
    auto& current = found.current;
    chosen.releaseNote = std::move(found.releaseNote);

    // Without a file, a line with no release in force is no error: the image stays empty and
    // standing.hold says why.
    if (!choice.imagePath) {
        chosen.standing = std::move(found.standing);
        if (current)
            takeRelease(chosen, choice.line, std::move(*current));
        return chosen;
    }

    auto loaded = loadFlashImage(*choice.imagePath, fileBuffer);
    if (const auto* problem = std::get_if<std::string>(&loaded))
        return *problem;
    chosen.image = std::get<FlashImage>(loaded);
    // The content decides, not the name: a renamed file with the same SHA-256 is the release. The
    // file's own bytes are flashed.
    if (current && chosen.image.sha256 == current->release.sha256) {
        chosen.release.release = chosen.image.sha256;
        chosen.release.released = releasedText(current->release);
        // The rest of the standing is a hold, and there is none where a release was found.
        chosen.standing.onCopySince = found.standing.onCopySince;
        return chosen;
    }
    const std::string notTheRelease =
        found.refused ? chosen.image.path + " cannot be checked against " + lineText(choice.line) + "'s release (" +
                            *found.refused + ")"
                      : chosen.image.path + " is not " + lineText(choice.line) + "'s release (" +
                            (current ? "now " + releaseText(current->release) : "it has no release in force") + ")";
    if (!choice.unreleased)
        return notTheRelease + ": nothing flashed; --unreleased lets it through on an engineering bench";
    // The standing is left without a hold, so the file is flashed even for a line that has no
    // release in force.
    chosen.release.unreleased = true;
    chosen.notes.push_back(notTheRelease + ": flashed as unreleased, as each run's record says");
    return chosen;
}

std::unique_ptr<LineFollower> followLine(const LineChoice& choice, const LineImage& start, ReleaseChanged changed,
                                         ReleasesWithdrawn withdrawn, FollowerWarning warn)
{
    return std::make_unique<DatabaseLineFollower>(choice, start, std::move(changed), std::move(withdrawn),
                                                  std::move(warn));
}
