// Which image a front end flashes, a file or a line's: apart from the rest of LineImage,
// since a line's image needs the database client where the build has one.
#include "releases/LineImage.h"

std::variant<LineImage, std::string> chosenImage(const std::string& path, const std::optional<LineChoice>& line,
                                                 std::span<std::uint8_t, ImageBufferSize> fileBuffer)
{
    if (line)
        return lineImage(*line, fileBuffer);
    auto loaded = loadFlashImage(path, fileBuffer);
    if (const auto* problem = std::get_if<std::string>(&loaded))
        return *problem;
    LineImage file;
    file.image = std::get<FlashImage>(loaded);
    return file;
}
