// The USB ports a station owns, where several stations share one computer: shell-style
// patterns on the port path as the listing shows it ("1-2.*" owns 1-2.1 and 1-2.4.3).
#pragma once

#include "runs/Adapters.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The variable that gives the patterns where the command line gives none.
inline constexpr const char* PortsVariable = "T728K_STATION_PORTS";

struct PortPatterns {
    std::vector<std::string> patterns;  // none: every port

    // An adapter whose port the driver does not list matches no pattern.
    bool owns(const Adapter& adapter) const;
    // "1-2.*,3-1"
    std::string text() const;
};

// `*` any run of characters, `?` any one, `[14-6]` one of a set, `[!3]` (or `[^3]`) one
// outside it; anything else itself. The whole path must match.
bool portPatternMatches(std::string_view pattern, std::string_view path);

// A comma-separated list, blanks around each pattern ignored; or what is wrong with it:
// an empty pattern, an unclosed `[`.
std::variant<PortPatterns, std::string> portPatternsFrom(std::string_view list);

// The patterns `given` on the command line, else those of T728K_STATION_PORTS where it is
// set and not empty, else none; or what is wrong with them, naming where they came from.
std::variant<PortPatterns, std::string> chosenPortPatterns(const std::optional<std::string>& given);
