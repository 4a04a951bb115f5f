#include "database/ConnectionString.h"

#include "database/LibpqText.h"

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>
#include <string_view>

namespace {

// The TLS modes in which libpq connects only with encryption.
constexpr std::string_view EncryptedOnly[] = {"require", "verify-ca", "verify-full"};

// A connection string (or PGSSLMODE) that asks for encryption from a libpq built without
// TLS: libpq would refuse it only when connecting, which the check at the start takes for
// a server away, and the runs would wait for a connection that is never made.
std::optional<std::string> encryptionProblem(const std::string& conninfo)
{
    if (PQsslAttribute(nullptr, "library"))
        return std::nullopt;
    PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), nullptr);
    PQconninfoOption* defaults = PQconndefaults();
    std::string mode;
    for (PQconninfoOption* options : {given, defaults})
        for (PQconninfoOption* option = options; mode.empty() && option && option->keyword; ++option)
            if (std::strcmp(option->keyword, "sslmode") == 0 && option->val)
                mode = option->val;
    PQconninfoFree(given);
    PQconninfoFree(defaults);
    if (std::ranges::find(EncryptedOnly, mode) == std::end(EncryptedOnly))
        return std::nullopt;
    return "sslmode=" + mode + " asks for an encrypted connection, which this build cannot make (no TLS in its "
           "libpq): nothing sent; reach the database over a network or VPN of the factory's own, without sslmode";
}

}  // namespace

std::optional<std::string> connectionStringProblem(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options) {
        PQconninfoFree(options);
        return encryptionProblem(conninfo);
    }
    std::string problem = withoutPasswords(firstLine(error), conninfo);
    PQfreemem(error);
    return problem;
}

DatabaseAddress databaseAddress(const std::string& conninfo)
{
    PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), nullptr);
    PQconninfoOption* defaults = PQconndefaults();
    const auto value = [&](const char* keyword) {
        for (PQconninfoOption* options : {given, defaults})
            for (PQconninfoOption* option = options; option && option->keyword; ++option)
                if (std::strcmp(option->keyword, keyword) == 0 && option->val && *option->val)
                    return std::string(option->val);
        return std::string();
    };
    // libpq's own fallbacks: its socket folder for no host, the user's name for no database.
    DatabaseAddress address{value("host").empty() ? value("hostaddr") : value("host"), value("port"),
                            value("dbname").empty() ? value("user") : value("dbname")};
    PQconninfoFree(given);
    PQconninfoFree(defaults);
    return address;
}

std::string placeText(const DatabaseAddress& address)
{
    return address.host + " " + address.port + " " + address.name;
}

std::string databasePlace(const std::string& conninfo)
{
    return placeText(databaseAddress(conninfo));
}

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
