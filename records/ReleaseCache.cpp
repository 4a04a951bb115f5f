/*
 * Keeps the last known release of each line on disk as two files: a JSON entry named after the
 * line, and an image named by its hash, which the entry gives. Keeping a release writes the image
 * and then the entry, while a line with no release in force loses its entry. Reading goes the
 * other way, from entry to image, and hands the image out if its bytes hash to what the entry
 * says. Nothing is held in memory between calls, so the files alone carry a release from one call
 * to the next.
 */
#include "records/ReleaseCache.h"

#include "platform/files/File.h"
#include "platform/files/PathText.h"
#include "platform/host/Host.h"
#include "runs/FlashImage.h"
#include "runs/JsonLine.h"

#include <nlohmann/json.hpp>

namespace {

// Longer than any note a release's entry holds.
constexpr std::size_t LongestEntry = std::size_t{64} * 1024;

std::filesystem::path imagePath(const std::filesystem::path& folder, const std::string& sha256)
{
    // Lines released with the same image share this one file, so deleting it along with one line's
    // entry could take it from another line.
    return folder / (sha256 + ".ccy");
}

// A line's name may hold any character: the file is named by its bytes in hexadecimal.
std::filesystem::path entryPath(const std::filesystem::path& folder, const std::string& line)
{
    // The line "A/1" gives line-412f31.json: its slash cannot turn into a folder, and "a" (61) and
    // "A" (41) stay apart even where file names ignore case.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    return folder / ("line-" + lowerHex(bytes) + ".json");
}

// `image` as the line's last known release.
std::optional<std::string> cacheRelease(const std::filesystem::path& folder, const std::string& line,
                                        const ReleasedImage& image)
{
    const ReleaseEvent& release = image.release;
    // A missing note is stored as "" and read back as missing, so an empty note also comes back as
    // none. The line's name is not stored: the reader fills it in from its own argument.
    const nlohmann::ordered_json entry{{"number", release.number}, {"sha256", release.sha256},
                                       {"name", release.name},     {"bytes", release.bytes},
                                       {"pages", release.pages},   {"note", release.note ? *release.note : ""},
                                       {"who", release.who},       {"time", release.time}};
    makePrivateFolders(folder);
    // Where the image cannot be written, the || stops before the entry, and the line keeps the
    // entry it had.
    const std::string_view bytes(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
    // The image first: an entry never names an image that is not there.
    if (!replaceFileText(imagePath(folder, release.sha256), bytes) ||
        !replaceFileText(entryPath(folder, line), jsonLine(entry) + "\n"))
        return "cannot keep a copy of the release in " + textOf(folder);
    return std::nullopt;
}

// The line has no release in force any more.
std::optional<std::string> forgetRelease(const std::filesystem::path& folder, const std::string& line)
{
    // An entry that does not exist is no error to remove(), so forgetting a line twice succeeds.
    std::error_code failed;
    // A link planted there is removed itself, never what it points to.
    std::filesystem::remove(entryPath(folder, line), failed);
    if (failed)
        return "cannot forget its withdrawn release in " + textOf(folder) + ": " + failed.message();
    return std::nullopt;
}

}  // namespace

std::variant<std::filesystem::path, std::string> releaseCacheFolder()
{
    auto state = userStateFolder();
    if (const auto* problem = std::get_if<std::string>(&state))
        return *problem;
    return std::get<std::filesystem::path>(state) / "t728k-upl" / "releases";
}

std::optional<std::string> keepLineRelease(const std::string& line, const std::optional<ReleasedImage>& current)
{
    const auto folder = releaseCacheFolder();
    if (const auto* problem = std::get_if<std::string>(&folder))
        return "line " + line + ": no copy of its release kept: " + *problem;
    const auto& path = std::get<std::filesystem::path>(folder);
    // An empty `current` deletes the entry: pass it when the line is known to have no release, not
    // when a fetch failed.
    if (const auto problem = current ? cacheRelease(path, line, *current) : forgetRelease(path, line))
        return "line " + line + ": " + *problem;
    return std::nullopt;
}

std::variant<std::optional<ReleasedImage>, std::string> cachedRelease(const std::filesystem::path& folder,
                                                                      const std::string& line)
{
    const std::string text = smallFileText(entryPath(folder, line), LongestEntry);
    // No text counts as nothing kept, not as damage.
    if (text.empty())
        return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value; the first at() below then throws
    // on it, and so ends in the same catch as a missing key or a wrong type.
    const nlohmann::json entry = nlohmann::json::parse(text, nullptr, false);
    ReleasedImage image;
    try {
        ReleaseEvent& release = image.release;
        release.line = line;
        release.number = entry.at("number").get<std::int64_t>();
        release.sha256 = entry.at("sha256").get<std::string>();
        release.name = entry.at("name").get<std::string>();
        release.bytes = entry.at("bytes").get<int>();
        release.pages = entry.at("pages").get<int>();
        if (auto note = entry.at("note").get<std::string>(); !note.empty())
            release.note = std::move(note);
        release.who = entry.at("who").get<std::string>();
        release.time = entry.at("time").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return "line " + line + ": the cached release's entry is damaged; nothing of it is flashed";
    }
    const std::string bytes = smallFileText(imagePath(folder, image.release.sha256), ImageBufferSize + 1);
    image.bytes.assign(bytes.begin(), bytes.end());
    // An image cut short or overwritten since it was kept hashes differently and ends here.
    if (sha256Hex(image.bytes) != image.release.sha256)
        return "line " + line + ": the cached copy of " + releaseText(image.release) +
               " no longer matches its SHA-256; it is not flashed";
    return std::optional(std::move(image));
}
