/*
 * Turns a station's command line into a checked line choice, and a choice into an image to flash.
 * Without a line the image comes from the file at the given path; with one, the decision is handed
 * to lineImage.
 */
#include "records/LineImage.h"

std::variant<LineImage, std::string> chosenImage(const std::string& path, const std::optional<LineChoice>& line,
                                                 std::span<std::uint8_t, ImageBufferSize> fileBuffer)
{
    // A line wins: `path` is then not looked at, and only the choice's own image path counts.
    if (line)
        return lineImage(*line, fileBuffer);
    auto loaded = loadFlashImage(path, fileBuffer);
    if (const auto* problem = std::get_if<std::string>(&loaded))
        return *problem;
    LineImage file;
    file.image = std::get<FlashImage>(loaded);
    return file;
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
    // The name is checked first, so a blank one is reported even where the database is missing
    // too.
    if (const auto problem = line ? lineNameProblem(*line) : std::nullopt)
        return *problem;
    if (line && !database)
        return std::string("--line takes the database its releases are in: --db CONNINFO or T728K_DB");
    if (unreleased && (!line || !imagePath))
        return std::string("--unreleased takes --line and the IMAGE to let through");
    // Reached only without the unreleased option, which needs a line: the empty choice means a
    // plain image file.
    if (!line)
        return std::nullopt;
    return std::optional(LineChoice{*line, *database, imagePath, unreleased});
}
