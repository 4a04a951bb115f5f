#include "records/ConnectionString.h"

// No libpq in this build: its programs hand no connection string to a server.
std::optional<std::vector<std::string>> passwordsLibpqReads(const std::string&)
{
    return std::nullopt;
}
