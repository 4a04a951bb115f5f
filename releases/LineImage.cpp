/*
 * Checks what a command line says of a production line and puts times and holds into words for the
 * operator. chosenLine comes first and builds the LineChoice; chooseOfflineFor then sets how long
 * its copy may serve, reading the duration with offlineLimit. Usage errors come back as text for
 * the caller to show, and no database or image file is touched here.
 */
#include "releases/LineImage.h"

#include "records/StationDefaults.h"
#include "runs/RunResult.h"

std::string shortSha256(const std::string& sha256)
{
    constexpr std::size_t ShortSha256Digits = 8;
    return sha256.substr(0, ShortSha256Digits) + "\u2026";
}

std::optional<std::string> lineNameProblem(std::string_view line)
{
    constexpr std::string_view WhiteSpace = " \t\n\v\f\r";
    if (line.find_first_not_of(WhiteSpace) != std::string_view::npos)
        return std::nullopt;
    return "--line: a line's name cannot be empty or only white space";
}

std::variant<std::optional<LineChoice>, std::string> chosenLine(const std::optional<std::string>& line,
                                                                const std::optional<std::string>& database,
                                                                const std::optional<std::string>& imagePath,
                                                                bool unreleased)
{
    if (const auto problem = line ? lineNameProblem(*line) : std::nullopt)
        return *problem;
    if (line && !database)
        return std::string("--line takes the database its releases are in: --db CONNINFO or T728K_DB");
    if (unreleased && (!line || !imagePath))
        return std::string("--unreleased takes --line and the IMAGE to let through");
    // Tested after --unreleased, so that this option without a line is refused and not silently
    // dropped. A database without a line is no error.
    if (!line)
        return std::nullopt;
    return std::optional(LineChoice{*line, *database, imagePath, unreleased});
}

std::optional<std::string> chooseOfflineFor(std::optional<LineChoice>& line, const std::optional<std::string>& option)
{
    if (option && !line)
        return std::string("--offline-for takes --line");
    const std::optional<std::string> text = option ? option : defaultOfflineFor();
    // A default without a line is passed over, where the option itself is an error. Without any
    // text, offlineFor keeps the 12 hours of LineChoice.
    if (!line || !text)
        return std::nullopt;
    auto limit = offlineLimit(*text);
    if (auto* problem = std::get_if<std::string>(&limit))
        return std::move(*problem);
    line->offlineFor = std::get<std::chrono::seconds>(limit);
    return std::nullopt;
}

LineHold noReleaseHold(const std::string& line)
{
    return {"line " + line + " has no release in force", "no release in force"};
}

std::variant<std::chrono::seconds, std::string> offlineLimit(const std::string& text)
{
    const std::string usage = "--offline-for: \"" + text + "\" is not a duration such as 90m, 12h or 2d, or 0";
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // A year in seconds has 8 digits: more would only overflow.
    constexpr std::size_t MostDigits = 9;
    if (digits == 0 || digits > MostDigits)
        return usage;
    // Cannot throw: there are one to nine digits here.
    const long long count = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    // Only zero may go without a unit: "0" gives 0 seconds, "90" ends in the usage error, "12h"
    // gives 43200. "1.5h" fails too, as its unit reads ".5h".
    if (unit.empty() && count == 0)
        return std::chrono::seconds(0);
    if (unit == "s")
        return std::chrono::seconds(count);
    if (unit == "m")
        return std::chrono::seconds(std::chrono::minutes(count));
    if (unit == "h")
        return std::chrono::seconds(std::chrono::hours(count));
    if (unit == "d")
        return std::chrono::seconds(std::chrono::days(count));
    return usage;
}

std::string wallTimeText(std::chrono::system_clock::time_point time)
{
    // Whole seconds make isoTime end in ".000Z", whose five characters are then cut: 10:32:05.000Z
    // becomes 10:32:05Z.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    std::string text = isoTime(std::chrono::sys_time<std::chrono::milliseconds>(seconds));
    // To the second, as a release's time is shown.
    return text.erase(text.size() - std::string(".000Z").size()) + "Z";
}

std::string sinceText(std::chrono::system_clock::time_point time)
{
    return "since " + wallTimeText(time);
}

std::string onCopyText(std::chrono::system_clock::time_point since)
{
    return "this station's copy " + sinceText(since) + ": the database cannot be reached";
}
