#include "database/ConnectionString.h"

#include "platform/host/Host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Mask = "***";
constexpr std::string_view PasswordKeyword = "password";
constexpr std::string_view UriSchemes[] = {"postgresql://", "postgres://"};

struct Passwords {
    std::vector<std::string> texts;        // as written and as read
    std::size_t from = std::string::npos;  // where the first one begins in the connection string
    bool parsed = false;                   // libpq took the connection string

    void add(std::string_view text, std::size_t at)
    {
        if (!text.empty())
            texts.emplace_back(text);
        from = std::min(from, at);
    }
};

// "s3cr%40et" -> "s3cr@et"; as written where it is no valid percent-encoding.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        unsigned char byte = 0;
        const char* digits = text.data() + at + 1;
        if (at + 2 >= text.size() || std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2)
            return std::string(text);
        decoded += static_cast<char>(byte);
        at += 2;
    }
    return decoded;
}

// postgresql://user:password@host/db?password=...
void uriPasswords(std::string_view conninfo, std::size_t afterScheme, Passwords& found)
{
    const std::size_t authorityEnd = conninfo.find_first_of("@/", afterScheme);
    if (authorityEnd != std::string_view::npos && conninfo[authorityEnd] == '@') {
        const std::size_t colon = conninfo.find(':', afterScheme);
        if (colon < authorityEnd) {
            const std::string_view written = conninfo.substr(colon + 1, authorityEnd - colon - 1);
            found.add(written, colon + 1);
            found.add(percentDecoded(written), colon + 1);
        }
    }
    const std::size_t query = conninfo.find('?');
    for (std::size_t at = query; at != std::string_view::npos && at < conninfo.size();) {
        const std::size_t start = at + 1;
        const std::size_t end = std::min(conninfo.find('&', start), conninfo.size());
        const std::string_view parameter = conninfo.substr(start, end - start);
        if (parameter.starts_with(PasswordKeyword) && parameter.substr(PasswordKeyword.size()).starts_with('=')) {
            const std::string_view written = parameter.substr(PasswordKeyword.size() + 1);
            found.add(written, start + PasswordKeyword.size() + 1);
            found.add(percentDecoded(written), start + PasswordKeyword.size() + 1);
        }
        at = end;
    }
}

// keyword = value keyword = 'quoted \' value' ..., read as libpq reads it, as far as it can be.
void keywordPasswords(std::string_view conninfo, Passwords& found)
{
    const auto blank = [&](std::size_t at) { return std::isspace(static_cast<unsigned char>(conninfo[at])) != 0; };
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < conninfo.size() && blank(at))
            ++at;
    };
    for (;;) {
        skipBlanks();
        const std::size_t keywordStart = at;
        while (at < conninfo.size() && !blank(at) && conninfo[at] != '=')
            ++at;
        const std::string_view keyword = conninfo.substr(keywordStart, at - keywordStart);
        skipBlanks();
        if (keyword.empty() || at >= conninfo.size() || conninfo[at] != '=')
            return;
        ++at;
        skipBlanks();
        const bool quoted = at < conninfo.size() && conninfo[at] == '\'';
        at += quoted ? 1 : 0;
        const std::size_t valueStart = at;
        std::string value;
        while (at < conninfo.size() && (quoted ? conninfo[at] != '\'' : !blank(at))) {
            if (conninfo[at] == '\\' && at + 1 < conninfo.size())
                ++at;
            value += conninfo[at++];
        }
        if (keyword == PasswordKeyword) {
            found.add(conninfo.substr(valueStart, at - valueStart), valueStart);
            found.add(value, valueStart);
        }
        at += quoted && at < conninfo.size() ? 1 : 0;
    }
}

Passwords passwordsIn(const std::string& conninfo)
{
    Passwords found;
    const auto* scheme = std::ranges::find_if(UriSchemes, [&](std::string_view s) { return conninfo.starts_with(s); });
    if (scheme != std::end(UriSchemes))
        uriPasswords(conninfo, scheme->size(), found);
    else
        keywordPasswords(conninfo, found);
    if (const auto read = passwordsLibpqReads(conninfo)) {
        found.parsed = true;
        for (const std::string& password : *read)
            found.add(password, found.from);
    }
    // The longest first: a password that holds another is masked whole.
    std::ranges::sort(found.texts, std::ranges::greater{}, &std::string::size);
    return found;
}

void replaceAll(std::string& text, std::string_view what)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + Mask.size()))
        text.replace(at, what.size(), Mask);
}

}  // namespace

std::string withoutPasswords(std::string text, const std::string& conninfo)
{
    const Passwords passwords = passwordsIn(conninfo);
    if (!passwords.parsed && passwords.from != std::string::npos) {
        // libpq's messages quote what they could not read: missing "=" after "et'". What it
        // quotes from the password on may be part of it.
        for (std::size_t open = text.find('"'); open != std::string::npos;) {
            const std::size_t close = text.find('"', open + 1);
            if (close == std::string::npos)
                break;
            const std::string quoted = text.substr(open + 1, close - open - 1);
            const std::size_t foundAt = quoted.empty() ? std::string::npos : conninfo.find(quoted);
            const bool fromPassword = foundAt != std::string::npos && foundAt >= passwords.from;
            if (fromPassword)
                text.replace(open + 1, quoted.size(), Mask);
            open = text.find('"', (fromPassword ? open + 1 + Mask.size() : close) + 1);
        }
    }
    for (const std::string& password : passwords.texts)
        replaceAll(text, password);
    return text;
}

std::optional<std::string> passwordWarning(const std::string& conninfo)
{
    if (passwordsIn(conninfo).texts.empty())
        return std::nullopt;
    return "the connection string gives a password, which every user of this computer can see while it is on a "
           "command line: keep it in " + std::string(passwordFileName()) +
           " instead (see PostgreSQL's \"The Password File\")";
}
