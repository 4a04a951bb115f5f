/*
 * Decides what a station of a line flashes. The current release is fetched from the database and
 * cached, or taken from the cache while the database is away; it is then either the image itself
 * or the measure that a given file's SHA-256 is compared with. A follower reports later releases
 * in the same form. Problems that stop the station come back as text, and those it can live with
 * are added to the notes.
 */
#include "records/LineImage.h"

#include "records/ReleaseCache.h"
#include "records/ReleaseFollower.h"

namespace {

std::string lineText(const std::string& line)
{
    return "line " + line;
}

// The release as the runs send it, its bytes held while any run does.
void takeRelease(RunImage& into, const std::string& line, ReleasedImage&& released)
{
    const ReleaseEvent& release = released.release;
    // The bytes move to shared storage before the image is made, because the image refers to them
    // there: it stays valid when the RunImage is moved or copied, as long as `owned` is held.
    into.owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(released.bytes));
    into.image = FlashImage{release.name, *into.owned, static_cast<int32_t>(into.owned->size() / PageSize), release.sha256};
    into.release = {line, release.sha256, false, releasedText(release)};
}

// Turns what the ReleaseFollower reports into the station's terms: a release becomes a RunImage of
// its own with a notice, and a withdrawal becomes a null image with the no-release notice. The
// callback captures its own copy of the line's name, so it does not depend on the caller's choice
// living on.
class DatabaseLineFollower final : public LineFollower {
public:
    DatabaseLineFollower(const LineChoice& choice, const std::optional<std::string>& known, ReleaseChanged changed,
                         FollowerWarning warn)
        : follower(choice.database, choice.line, known,
                   [line = choice.line, changed = std::move(changed)](std::optional<ReleasedImage> now) {
                       if (!now) {
                           changed(nullptr, noReleaseNotice(line));
                           return;
                       }
                       // Worded before the release is moved from on the way into the image.
                       const std::string notice = lineText(line) + ": now " + releaseText(now->release);
                       auto image = std::make_shared<RunImage>();
                       takeRelease(*image, line, std::move(*now));
                       changed(std::move(image), notice);
                   },
                   std::move(warn))
    {
    }

private:
    ReleaseFollower follower;
};

// The line's current release from the database, kept in the cache; or, where the database
// cannot be reached, the cached copy. Nullopt where the line has none in force.
std::variant<std::optional<ReleasedImage>, std::string> currentRelease(const LineChoice& choice,
                                                                       std::vector<std::string>& notes)
{
    auto connected = Database::connect(choice.database);
    if (auto* database = std::get_if<Database>(&connected)) {
        auto fetched = fetchCurrentRelease(*database, choice.line);
        // The database answered here, so its problem is final: the cached copy serves only where
        // no connection was made.
        if (const auto* problem = std::get_if<ReleaseProblem>(&fetched))
            return lineText(choice.line) + ": " + problem->text;
        auto& current = std::get<std::optional<ReleasedImage>>(fetched);
        if (current)
            notes.push_back(lineText(choice.line) + ": " + releaseText(current->release));
        // Called with an empty release as well, so the cache learns that nothing is in force.
        // Failing to keep the copy only adds a note; the fetched release is still used.
        if (const auto problem = keepLineRelease(choice.line, current))
            notes.push_back(*problem);
        return std::move(current);
    }
    // Each outcome from here on starts with this text, so the operator learns why the database's
    // answer is missing.
    const std::string away = "cannot reach the database (" + std::get<std::string>(connected) + ")";
    const auto folder = releaseCacheFolder();
    if (const auto* problem = std::get_if<std::string>(&folder))
        return away + " and " + *problem;
    auto cached = cachedRelease(std::get<std::filesystem::path>(folder), choice.line);
    if (const auto* problem = std::get_if<std::string>(&cached))
        return away + "; " + *problem;
    auto& copy = std::get<std::optional<ReleasedImage>>(cached);
    // An empty copy is an error here, unlike an empty answer from the database, which means that
    // no release is in force.
    if (!copy)
        return away + " and this station has no copy of " + lineText(choice.line) + "'s release: nothing flashed";
    notes.push_back(away + ": " + lineText(choice.line) + " goes on with its last known release, " +
                    releaseText(copy->release));
    return std::move(copy);
}

}  // namespace

std::variant<LineImage, std::string> lineImage(const LineChoice& choice, std::span<std::uint8_t, ImageBufferSize> fileBuffer)
{
    LineImage chosen;
    chosen.release.line = choice.line;
    auto found = currentRelease(choice, chosen.notes);
    // Without a release to compare with, only a file let through as unreleased can go on; the
    // problem then becomes a note and the release counts as none.
    if (const auto* problem = std::get_if<std::string>(&found)) {
        // An engineering bench flashes its file whatever the line's release.
        if (!choice.imagePath || !choice.unreleased)
            return *problem;
        chosen.notes.push_back(*problem);
        found = std::optional<ReleasedImage>();
    }
    auto& current = std::get<std::optional<ReleasedImage>>(found);
    // Taken now, while `current` is still whole; it is used only in the message about a file that
    // differs.
    const std::string now = current ? "now " + releaseText(current->release) : "it has no release in force";

    // Without a file the release itself is the image. None in force is no error: the caller gets
    // `noRelease` and an empty image.
    if (!choice.imagePath) {
        if (current)
            takeRelease(chosen, choice.line, std::move(*current));
        else
            chosen.noRelease = true;
        return chosen;
    }

    auto loaded = loadFlashImage(*choice.imagePath, fileBuffer);
    if (const auto* problem = std::get_if<std::string>(&loaded))
        return *problem;
    chosen.image = std::get<FlashImage>(loaded);
    // Compared by content, not by name: a renamed copy of the release passes, and a file that
    // bears its name but differs in one byte does not. A match counts as the release even where
    // unreleased files are let through.
    if (current && chosen.image.sha256 == current->release.sha256) {
        chosen.release.release = chosen.image.sha256;
        chosen.release.released = releasedText(current->release);
        return chosen;
    }
    const std::string notTheRelease = chosen.image.path + " is not " + lineText(choice.line) + "'s release (" + now + ")";
    if (!choice.unreleased)
        return notTheRelease + ": nothing flashed; --unreleased lets it through on an engineering bench";
    // The release's hash and text stay empty, so that the run is not taken for one of the release.
    chosen.release.unreleased = true;
    chosen.notes.push_back(notTheRelease + ": flashed as unreleased, as each run's record says");
    return chosen;
}

std::unique_ptr<LineFollower> followLine(const LineChoice& choice, const std::optional<std::string>& known,
                                         ReleaseChanged changed, FollowerWarning warn)
{
    return std::make_unique<DatabaseLineFollower>(choice, known, std::move(changed), std::move(warn));
}
