// Connection strings: whether libpq takes one, the database it names, and the passwords
// it gives kept out of what the programs print.
#pragma once

#include <optional>
#include <string>
#include <vector>

// `text` (a message of libpq's about `conninfo`, or `conninfo` itself) with each password
// that `conninfo` gives shown as "***": as written there (percent-encoded, quoted) and as
// libpq reads it, and, where libpq could not read `conninfo`, each text it quotes from
// the password on, since it may have taken part of a password for something else.
std::string withoutPasswords(std::string text, const std::string& conninfo);

// The warning for a connection string that gives a password, which the command line shows
// every user of the computer: libpq reads it from the password file instead.
std::optional<std::string> passwordWarning(const std::string& conninfo);

// The passwords libpq itself reads from `conninfo`; nullopt where it cannot read it.
std::optional<std::vector<std::string>> passwordsLibpqReads(const std::string& conninfo);

// libpq's reason for rejecting a connection string, or nullopt when it takes it.
std::optional<std::string> connectionStringProblem(const std::string& conninfo);

// The database a connection string names, as libpq resolves it without connecting (its
// defaults and PG* variables filling in what the string leaves out).
struct DatabaseAddress {
    std::string host;  // or the folder of its socket
    std::string port;
    std::string name;

    bool operator==(const DatabaseAddress&) const = default;
};
DatabaseAddress databaseAddress(const std::string& conninfo);
// An address in one text: "host port name".
std::string placeText(const DatabaseAddress& address);
// The address of the database a connection string names, in one text.
std::string databasePlace(const std::string& conninfo);
