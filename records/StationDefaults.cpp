#include "records/StationDefaults.h"

#include "platform/host/Host.h"

#include <cstdlib>

std::string stationName()
{
    if (const char* name = std::getenv("T728K_STATION"); name && *name)
        return name;
    return computerName().value_or("localhost");
}

std::variant<std::filesystem::path, std::string> defaultSpool()
{
    const auto state = userStateFolder();
    if (const auto* problem = std::get_if<std::string>(&state))
        return *problem + ": give the runs' file with --log";
    return std::get<std::filesystem::path>(state) / "t728k-upl" / "runs.jsonl";
}

std::optional<std::string> defaultDatabase()
{
    if (const char* database = std::getenv("T728K_DB"); database && *database)
        return database;
    return std::nullopt;
}
