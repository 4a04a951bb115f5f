#include "runs/PortPatterns.h"


#include <algorithm>
#include <cstdlib>

// Hand-written rather than fnmatch(3): ports are matched the same way on every system the
// stations run on, and a port path needs no more than these three forms.
namespace {

// The end of the set that opens at `open` (the index of its `]`), or npos when it is unclosed.
// A `]` first in the set (after a `!` or `^`) is one of its characters.
std::size_t setEnd(std::string_view pattern, std::size_t open)
{
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^'))
        ++at;
    if (at < pattern.size() && pattern[at] == ']')
        ++at;
    return pattern.find(']', at);
}

// Whether `c` is in the set between the brackets at `open` and `close`.
bool inSet(std::string_view pattern, std::size_t open, std::size_t close, char c)
{
    std::size_t at = open + 1;
    const bool negated = pattern[at] == '!' || pattern[at] == '^';
    if (negated)
        ++at;
    bool found = false;
    for (; at < close; ++at) {
        if (at + 2 < close && pattern[at + 1] == '-') {
            found = found || (pattern[at] <= c && c <= pattern[at + 2]);
            at += 2;
        } else {
            found = found || pattern[at] == c;
        }
    }
    return found != negated;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool portPatternMatches(std::string_view pattern, std::string_view path)
{
    // Greedy, going back to the last `*` on a mismatch: linear in practice, never exponential.
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starS = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starS = s;
            continue;
        }
        if (p < pattern.size()) {
            if (pattern[p] == '?') {
                ++p, ++s;
                continue;
            }
            if (pattern[p] == '[') {
                if (const std::size_t close = setEnd(pattern, p); close != std::string_view::npos) {
                    if (inSet(pattern, p, close, path[s])) {
                        p = close + 1, ++s;
                        continue;
                    }
                } else if (path[s] == '[') {
                    ++p, ++s;
                    continue;
                }
            } else if (pattern[p] == path[s]) {
                ++p, ++s;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP + 1;
        s = ++starS;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool PortPatterns::owns(const Adapter& adapter) const
{
    if (patterns.empty())
        return true;
    const std::optional<std::string> port = adapter.port();
    return port && std::ranges::any_of(patterns, [&](const std::string& pattern) { return portPatternMatches(pattern, *port); });
}

std::string PortPatterns::text() const
{
    std::string text;
    for (const std::string& pattern : patterns)
        text += (text.empty() ? "" : ",") + pattern;
    return text;
}

std::variant<PortPatterns, std::string> portPatternsFrom(std::string_view list)
{
    PortPatterns ports;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view pattern = trimmed(list.substr(start, comma - start));
        if (pattern.empty())
            return "an empty port pattern in \"" + std::string(list) + "\"";
        for (std::size_t open = pattern.find('['); open != std::string_view::npos; open = pattern.find('[', open + 1)) {
            const std::size_t close = setEnd(pattern, open);
            if (close == std::string_view::npos)
                return "an unclosed [ in the port pattern \"" + std::string(pattern) + "\"";
            open = close;
        }
        ports.patterns.emplace_back(pattern);
        if (comma == std::string_view::npos)
            return ports;
        start = comma + 1;
    }
}

std::variant<PortPatterns, std::string> chosenPortPatterns(const std::optional<std::string>& given)
{
    const char* variable = std::getenv(PortsVariable);
    if (!given && !(variable && *variable))
        return PortPatterns{};
    auto parsed = portPatternsFrom(given ? *given : variable);
    if (const auto* problem = std::get_if<std::string>(&parsed))
        return (given ? std::string("--ports: ") : std::string(PortsVariable) + ": ") + *problem;
    return parsed;
}
