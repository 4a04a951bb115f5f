#include "database/SpoolTarget.h"

#include "platform/files/File.h"
#include "platform/files/PathText.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace {

// The few bytes of the target file: an address and an id.
constexpr std::size_t TargetLongest = 4096;

// `text` with every byte but letters, digits, '.' and '_' as %XX: a part of a file's name
// that no host, port or name can spill out of or make alike to another's.
std::string fileNamePart(const std::string& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string part;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '.' || c == '_') {
            part += c;
        } else {
            part += '%';
            part += Hex[byte >> 4];
            part += Hex[byte & 0xF];
        }
    }
    return part;
}

// A value of a connection string as libpq reads it: quoted where it is empty or holds
// a blank, a quote or a backslash.
std::string connectionValue(const std::string& value)
{
    if (!value.empty() && value.find_first_of(" \t'\\") == std::string::npos)
        return value;
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

bool sameDatabase(const SpoolTarget& recorded, const DatabaseAddress& address, const std::optional<std::string>& id)
{
    return recorded.address == address && (!recorded.id || !id || recorded.id == id);
}

std::filesystem::path targetFileOf(const std::filesystem::path& spool)
{
    return std::filesystem::path(spool) += ".database";
}

std::optional<SpoolTarget> recordedTarget(const std::filesystem::path& spool)
{
    const auto saved = nlohmann::json::parse(smallFileText(targetFileOf(spool), TargetLongest), nullptr, false);
    if (!saved.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = saved.find(key);
        if (found == saved.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    const auto host = text("host");
    const auto port = text("port");
    const auto name = text("dbname");
    if (!host || !port || !name)
        return std::nullopt;
    return SpoolTarget{{*host, *port, *name}, text("id")};
}

bool recordTarget(const std::filesystem::path& spool, const SpoolTarget& target)
{
    nlohmann::json saved{{"host", target.address.host}, {"port", target.address.port}, {"dbname", target.address.name}};
    saved["id"] = target.id ? nlohmann::json(*target.id) : nlohmann::json();
    return replaceFileText(targetFileOf(spool), saved.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
}

std::filesystem::path setAsideFileOf(const std::filesystem::path& spool, const SpoolTarget& owner)
{
    std::string name = ".for-" + fileNamePart(owner.address.host) + '-' + fileNamePart(owner.address.port) + '-' +
                       fileNamePart(owner.address.name);
    if (owner.id)
        name += '-' + fileNamePart(*owner.id);
    return std::filesystem::path(spool) += pathOf(name);
}

std::string targetText(const SpoolTarget& target)
{
    std::string text = placeText(target.address);
    if (target.id)
        text += " (id " + *target.id + ")";
    return text;
}

std::string importCommand(const SpoolTarget& owner, const std::filesystem::path& file)
{
    return "t728k-report --db \"host=" + connectionValue(owner.address.host) +
           " port=" + connectionValue(owner.address.port) + " dbname=" + connectionValue(owner.address.name) +
           "\" --import " + textOf(file);
}
