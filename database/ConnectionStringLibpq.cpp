#include "database/ConnectionString.h"

#include <libpq-fe.h>

#include <string_view>

std::optional<std::vector<std::string>> passwordsLibpqReads(const std::string& conninfo)
{
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!options)
        return std::nullopt;
    std::vector<std::string> passwords;
    for (PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val && std::string_view(option->keyword) == "password")
            passwords.emplace_back(option->val);
    PQconninfoFree(options);
    return passwords;
}
