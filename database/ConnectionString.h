// The passwords a connection string gives, kept out of what the programs print.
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
