/*
 * Answers from gethostname and the environment; an empty HOME counts as unset.
 */
#include "platform/host/Host.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

std::optional<std::string> computerName()
{
    // The last byte is never offered to gethostname and stays zero, so even a name of
    // HOST_NAME_MAX characters is terminated.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    return host;
}

std::variant<std::filesystem::path, std::string> userStateFolder()
{
    // XDG: a relative path in the variable is invalid and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::filesystem::path(state);
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state";
    return std::string("neither XDG_STATE_HOME nor HOME is set");
}

const char* passwordFileName()
{
    return "~/.pgpass";
}
