#include "station/BarLook.h"

#include "runs/ShownText.h"

#include <filesystem>

namespace {

constexpr Rgb UnreleasedBand{0xc6, 0x28, 0x28};
constexpr Rgb OnCopyBand{0xef, 0x6c, 0x00};

std::string fileName(const std::string& path)
{
    return printable(std::filesystem::path(path).filename().string());
}

}  // namespace

std::string stationTitle(const RunImage* image, const std::optional<std::string>& line)
{
    return image ? "T728K station: " + fileName(image->image.path) : "T728K station: line " + printable(line.value_or(""));
}

std::string imageText(const FlashImage& image)
{
    return fileName(image.path) + "  " + std::to_string(image.bytes.size()) + " bytes, " + std::to_string(image.pages) +
           " pages  SHA-256";
}

std::string noImageText(const LineStanding& standing)
{
    return printable(standing.hold ? standing.hold->bar : "") + ": no new module is started";
}

std::string releasedText(const LineRelease& release, const LineStanding& standing)
{
    if (!release.unreleased && !release.released)
        return {};
    std::string text = release.unreleased ? "unreleased" : printable(*release.released);
    if (standing.onCopySince)
        text += ", " + printable(onCopyText(*standing.onCopySince));
    return text;
}

std::optional<Rgb> releasedBand(const LineRelease& release, const LineStanding& standing)
{
    if (release.unreleased)
        return UnreleasedBand;
    if (standing.onCopySince)
        return OnCopyBand;
    return std::nullopt;
}

std::string databaseAwayText(std::string_view since, std::size_t waiting)
{
    const std::string runs = waiting == 1 ? "1 run waits to be sent" : std::to_string(waiting) + " runs wait to be sent";
    return "database away since " + std::string(since) + " \u2014 " + runs;
}

std::string scanModeText(const StationView& view)
{
    if (view.scanMode == ScanMode::Off)
        return {};
    std::string text = std::string("scans ") + scanModeWord(view.scanMode);
    if (view.waitingScan)
        text += ", next module: " + printable(*view.waitingScan);
    return text;
}

std::string closeQuestion(int running)
{
    const std::string flashing =
        running == 1 ? "A module is being flashed." : std::to_string(running) + " modules are being flashed.";
    return flashing + " Stop every run and close the station?";
}
