/*
 * Keeps a copy of a line's release in the user's state folder, for a station to flash while the
 * database is away. A copy is two files: a JSON entry for each database and line, and the image,
 * named by its SHA-256. keepLineRelease writes both or forgets the entry, confirmLineRelease only
 * renews the time in the entry, and keptRelease reads the two back and checks the image against
 * its hash. Problems are returned as text, and nullopt from the two writers means that all went
 * well.
 */
#include "releases/ReleaseCache.h"

#include "platform/files/PathText.h"
#include "platform/host/Host.h"
#include "releases/LineImage.h"
#include "runs/FlashImage.h"
#include "runs/JsonLine.h"

#include <nlohmann/json.hpp>

namespace {

// Longer than any note a release's entry holds.
constexpr std::size_t LongestEntry = std::size_t{64} * 1024;

// Named by content, so lines that have the same image share one file.
std::string imageName(const std::string& sha256)
{
    return sha256 + ".ccy";
}

// A line's name and a connection string may hold any character: an entry is named by
// their SHA-256, and names them inside. Entries of an earlier version ("line-…") are not read.
std::string entryName(const CopyOwner& owner)
{
    // The line break keeps "ab" with "c" apart from "a" with "bc". entryIn compares both names
    // again with those inside the entry.
    const std::string key = owner.database + '\n' + owner.line;
    return "copy-" + sha256Hex(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size())) + ".json";
}

// Fractions are dropped: a time 100.9 seconds after the epoch is kept as 100, so a copy never
// looks newer than it is.
std::int64_t secondsOf(WallClock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

nlohmann::ordered_json entryOf(const CopyOwner& owner, const ReleaseEvent& release,
                               const std::optional<std::string>& databaseId, WallClock::time_point confirmed)
{
    // keptRelease reads these same keys and calls an entry that lacks one damaged, so a key added
    // or renamed here must be there too. A missing note or database id is written as "" and read
    // back as none.
    return {{"database", owner.database},
            {"database_id", databaseId ? *databaseId : ""},
            {"line", owner.line},
            {"confirmed", secondsOf(confirmed)},
            {"number", release.number},
            {"sha256", release.sha256},
            {"name", release.name},
            {"bytes", release.bytes},
            {"pages", release.pages},
            {"note", release.note ? *release.note : ""},
            {"who", release.who},
            {"time", release.time}};
}

// The entry as it is in the folder: nullopt where there is none; why it cannot be used.
std::variant<std::optional<nlohmann::json>, std::string> entryIn(const PrivateFolder& folder, const CopyOwner& owner)
{
    auto text = folder.read(entryName(owner), LongestEntry);
    if (auto* problem = std::get_if<std::string>(&text))
        return std::move(*problem);
    auto& found = std::get<std::optional<std::string>>(text);
    if (!found)
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is no object. That is
    // tested first, because value() throws on anything but an object.
    nlohmann::json entry = nlohmann::json::parse(*found, nullptr, false);
    if (!entry.is_object() || entry.value("database", "") != owner.database || entry.value("line", "") != owner.line)
        return std::string("its entry is damaged");
    return std::optional(std::move(entry));
}

bool writeEntry(const PrivateFolder& folder, const CopyOwner& owner, const nlohmann::ordered_json& entry)
{
    return folder.replace(entryName(owner), jsonLine(entry) + "\n");
}

}  // namespace

CopyOwner copyOwner(const std::string& conninfo, const std::string& line)
{
    // Entries are found by the exact text of both parts, so whoever keeps, confirms or reads a
    // copy must get the owner from here.
    return {databasePlace(conninfo), line};
}

std::variant<PrivateFolder, std::string> releaseCopies()
{
    auto state = userStateFolder();
    if (const auto* problem = std::get_if<std::string>(&state))
        return *problem;
    return PrivateFolder::open(std::get<std::filesystem::path>(state), std::filesystem::path("t728k-upl") / "releases");
}

std::optional<std::string> keepLineRelease(const CopyOwner& owner, const std::optional<ReleasedImage>& current,
                                           const std::optional<std::string>& databaseId, WallClock::time_point confirmed)
{
    auto opened = releaseCopies();
    if (const auto* problem = std::get_if<std::string>(&opened))
        return lineText(owner.line) + ": no copy of its release is kept: " + *problem;
    const PrivateFolder& folder = std::get<PrivateFolder>(opened);
    if (!current) {
        // Only the entry goes. The image stays in the folder, since another line's entry may name
        // it; without an entry of its own, this line no longer finds it.
        if (const auto problem = folder.remove(entryName(owner)))
            return lineText(owner.line) + ": cannot forget its withdrawn release: " + *problem;
        return std::nullopt;
    }
    // A view of the image's bytes, not a copy: `current` must stay unchanged until the file is
    // written.
    const std::string_view bytes(reinterpret_cast<const char*>(current->bytes.data()), current->bytes.size());
    // The image first: an entry never names an image that is not there.
    if (!folder.replace(imageName(current->release.sha256), bytes) ||
        !writeEntry(folder, owner, entryOf(owner, current->release, databaseId, confirmed)))
        return lineText(owner.line) + ": cannot keep a copy of its release in " + textOf(folder.path());
    return std::nullopt;
}

std::optional<std::string> confirmLineRelease(const CopyOwner& owner, WallClock::time_point confirmed)
{
    auto opened = releaseCopies();
    if (const auto* problem = std::get_if<std::string>(&opened))
        return lineText(owner.line) + ": no copy of its release is kept: " + *problem;
    const PrivateFolder& folder = std::get<PrivateFolder>(opened);
    auto entry = entryIn(folder, owner);
    if (const auto* problem = std::get_if<std::string>(&entry))
        return lineText(owner.line) + ": its copy cannot be confirmed: " + *problem;
    auto& found = std::get<std::optional<nlohmann::json>>(entry);
    // Nothing is kept for this line, so there is nothing to confirm, and that is no problem to
    // report.
    if (!found)
        return std::nullopt;
    (*found)["confirmed"] = secondsOf(confirmed);
    // The other fields go back as they were read. Their order in the file may change, as plain
    // json sorts its keys, but they are read by name.
    if (!writeEntry(folder, owner, *found))
        return lineText(owner.line) + ": cannot keep a copy of its release in " + textOf(folder.path());
    return std::nullopt;
}

// Gives the copy whatever its age, with the time it was last confirmed: how long it may serve is
// for the caller to judge. nullopt means that none is kept, a text that there is one but it cannot
// be used.
std::variant<std::optional<KeptRelease>, std::string> keptRelease(const CopyOwner& owner)
{
    auto opened = releaseCopies();
    if (const auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    const PrivateFolder& folder = std::get<PrivateFolder>(opened);
    auto read = entryIn(folder, owner);
    if (const auto* problem = std::get_if<std::string>(&read))
        return *problem;
    const auto& entry = std::get<std::optional<nlohmann::json>>(read);
    if (!entry)
        return std::nullopt;
    KeptRelease kept;
    // at() throws on a missing key and get() on a value of another type; both end below as a
    // damaged entry.
    try {
        ReleaseEvent& release = kept.image.release;
        release.line = owner.line;
        release.number = entry->at("number").get<std::int64_t>();
        release.sha256 = entry->at("sha256").get<std::string>();
        release.name = entry->at("name").get<std::string>();
        release.bytes = entry->at("bytes").get<int>();
        release.pages = entry->at("pages").get<int>();
        if (auto note = entry->at("note").get<std::string>(); !note.empty())
            release.note = std::move(note);
        release.who = entry->at("who").get<std::string>();
        release.time = entry->at("time").get<std::string>();
        if (auto id = entry->at("database_id").get<std::string>(); !id.empty())
            kept.databaseId = std::move(id);
        kept.confirmed = WallClock::time_point(std::chrono::seconds(entry->at("confirmed").get<std::int64_t>()));
    } catch (const nlohmann::json::exception&) {
        return "its entry is damaged";
    }
    auto image = folder.read(imageName(kept.image.release.sha256), ImageBufferSize + 1);
    if (const auto* problem = std::get_if<std::string>(&image))
        return *problem;
    // An image file that is not there counts as no bytes, so the check below reports it just as it
    // does a changed one.
    const std::string bytes = std::get<std::optional<std::string>>(image).value_or("");
    kept.image.bytes.assign(bytes.begin(), bytes.end());
    // Hashed anew at each reading, so a file that was cut short or altered on the disk is not
    // handed on to be flashed.
    if (sha256Hex(kept.image.bytes) != kept.image.release.sha256)
        return "its image of " + releaseText(kept.image.release) + " no longer matches its SHA-256";
    return std::optional(std::move(kept));
}
