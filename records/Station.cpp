/*
 * Finds a station's name, spool and database from the environment, with fallbacks for the first
 * two. A variable set to an empty text counts as unset.
 */
#include "records/Station.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

std::string stationName()
{
    if (const char* name = std::getenv("T728K_STATION"); name && *name)
        return name;
    // The array is zeroed and its last byte withheld from the call, so a name cut to fit still
    // ends in a NUL.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return "localhost";
    return host;
}

std::variant<std::filesystem::path, std::string> defaultSpool()
{
    const std::filesystem::path inState = std::filesystem::path("t728k-upl") / "runs.jsonl";
    // XDG: a relative path in the variable is invalid and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state / inState;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / inState;
    return std::string("neither XDG_STATE_HOME nor HOME is set: give the runs' file with --log");
}

std::optional<std::string> defaultDatabase()
{
    if (const char* database = std::getenv("T728K_DB"); database && *database)
        return database;
    return std::nullopt;
}
