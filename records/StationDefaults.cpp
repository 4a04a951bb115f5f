/*
 * Answers a station's defaults from environment variables, treating an empty one as unset. The
 * name falls back to the computer's and then to a fixed word; the spool rests on the user's state
 * folder instead.
 */
#include "records/StationDefaults.h"

#include "platform/host/Host.h"

#include <cstdlib>

namespace {

std::optional<std::string> environmentText(const char* name)
{
    if (const char* text = std::getenv(name); text && *text)
        return text;
    return std::nullopt;
}

}  // namespace

std::string stationName()
{
    if (auto name = environmentText("T728K_STATION"))
        return std::move(*name);
    return computerName().value_or("localhost");
}

std::variant<std::filesystem::path, std::string> defaultSpool()
{
    const auto state = userStateFolder();
    // The folder's problem is passed on with the way round it: naming the file with --log.
    if (const auto* problem = std::get_if<std::string>(&state))
        return *problem + ": give the runs' file with --log";
    return std::get<std::filesystem::path>(state) / "t728k-upl" / "runs.jsonl";
}

std::optional<std::string> defaultDatabase()
{
    return environmentText("T728K_DB");
}

std::optional<std::string> defaultLine()
{
    return environmentText("T728K_LINE");
}

std::optional<std::string> defaultOfflineFor()
{
    return environmentText("T728K_OFFLINE_FOR");
}
