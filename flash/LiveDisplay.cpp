#include "flash/LiveDisplay.h"

#include "platform/console/Console.h"
#include "runs/LineSink.h"

#include <array>
#include <cstdio>

namespace {

// When the terminal cannot tell its size.
constexpr ConsoleSize FallbackSize{.height = 24, .width = 80};
// Lines kept free below the display, for the shell's prompt and a typed ^C.
constexpr int FreeLines = 1;

}  // namespace

std::vector<std::string> displayLines(const std::vector<ProgressRow>& rows, int height)
{
    const auto fitting = static_cast<std::size_t>(std::max(height - FreeLines, 1));
    const std::size_t shown = rows.size() <= fitting ? rows.size() : fitting - 1;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i)
        lines.push_back(progressLine(rows[i].name, rows[i].progress));
    if (shown == rows.size())
        return lines;

    std::array<int, PhaseCount> inPhase{};
    for (std::size_t i = shown; i < rows.size(); ++i)
        ++inPhase[static_cast<std::size_t>(rows[i].progress.phase)];
    std::string rest = "and " + std::to_string(rows.size() - shown) + " more:";
    const char* separator = " ";
    for (std::size_t phase = 0; phase < inPhase.size(); ++phase)
        if (inPhase[phase] > 0) {
            rest += separator + std::to_string(inPhase[phase]) + " " + phaseWord(static_cast<Phase>(phase));
            separator = ", ";
        }
    lines.push_back(rest);
    return lines;
}

std::string LiveDisplay::backToTheFirstLine() const
{
    std::string controls;
    if (linesDrawn > 0)
        controls += "\x1b[" + std::to_string(linesDrawn) + "A";
    return controls + "\r\x1b[J";
}

void LiveDisplay::erase()
{
    if (linesDrawn == 0)
        return;
    writeWhole(fd, backToTheFirstLine());
    linesDrawn = 0;
}

void LiveDisplay::draw(const std::vector<ProgressRow>& rows)
{
    const ConsoleSize size = consoleSize(fd).value_or(FallbackSize);
    // Back to the display's first line, and clear from there: a display that shrank
    // (the terminal got shorter) leaves no stale lines below.
    std::string frame = backToTheFirstLine();
    const std::vector<std::string> lines = displayLines(rows, size.height);
    for (const std::string& line : lines)
        // Cut to the width: a wrapped line would throw the cursor-up count off.
        frame += line.substr(0, static_cast<std::size_t>(size.width - 1)) + "\n";
    linesDrawn = static_cast<int>(lines.size());
    writeWhole(fd, frame);
}
