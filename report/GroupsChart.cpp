/*
 * Draws figures already worked out per group as one SVG section. Groups within the row limit each
 * get a row; beyond it the tail of the list is summed into a last one. One scale is settled from
 * the longest stack before anything is drawn, so that bars compare between rows, and the rows are
 * then appended from the top down.
 */
#include "report/GroupsChart.h"

#include "report/ReportText.h"
#include "report/Svg.h"

#include <algorithm>
#include <span>

namespace {

constexpr double RowHeight = 24;
constexpr double LabelRight = 236;
constexpr double RunsLeft = 246;
constexpr double RunsRight = 600;
constexpr double YieldLeft = 660;
constexpr double YieldRight = 820;
constexpr std::size_t LabelBytesAtMost = 34;

// A label that fits its column; the whole text is in the row's title and data.
std::string shortened(std::string text)
{
    if (text.size() <= LabelBytesAtMost)
        return text;
    std::size_t cut = LabelBytesAtMost - 1;
    // The byte at the cut is the first one dropped. Where it continues a UTF-8 character, the cut
    // moves back to that character's start: with a two-byte character at bytes 32 and 33, cut goes
    // from 33 to 32 and the character is left out whole.
    while (cut && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut) + "\u2026";
}

// Its runs stacked, its yield as a bar of 100 %.
std::string groupRow(const GroupFigures& figures, const std::string& element, double y, double scale)
{
    const double middle = y + RowHeight / 2;
    // Shortened before it is escaped, so the cut cannot fall inside an escape sequence.
    std::string svg = element + figuresTitle(figures) + text(LabelRight, middle + 4, escaped(shortened(figures.group)), "end");
    // Left to right: flashed, failed, cancelled.
    double x = RunsLeft;
    for (const auto& [count, series] : {std::pair{figures.flashed, Flashed}, std::pair{figures.failed, Failed},
                                        std::pair{figures.cancelled, Cancelled}}) {
        svg += count ? rect(x, y + 4, count * scale, RowHeight - 8, series.fill) : "";
        x += count * scale;
    }
    svg += text(x + 5, middle + 4, std::to_string(figures.runs));
    svg += "<rect x=\"" + fixed(YieldLeft, 1) + "\" y=\"" + fixed(y + 5, 1) + "\" width=\"" +
           fixed(YieldRight - YieldLeft, 1) + "\" height=\"" + fixed(RowHeight - 10, 1) + "\" fill=\"none\" stroke=\"#444\"/>";
    // Tests for presence, not for zero: a yield of 0 gets its text and a bar of no width.
    if (figures.yield)
        svg += rect(YieldLeft, y + 5, (YieldRight - YieldLeft) * *figures.yield, RowHeight - 10, "#111");
    return svg + text(YieldRight + 6, middle + 4, figures.yield ? yieldText(figures.yield) : "no yield") + "</g>\n";
}

}  // namespace

std::string groupsChart(const std::vector<GroupFigures>& groups, const char* kind, const std::string& heading,
                        std::size_t rowsAtMost)
{
    // The worst in rows of their own, the others summed in one.
    const std::size_t own = groups.size() > rowsAtMost ? rowsAtMost - 1 : groups.size();
    // With 35 groups and 30 rows at most, 29 get their own and 6 are summed.
    const auto shown = std::span(groups).first(own);
    const auto others = std::span(groups).subspan(own);
    const GroupFigures rest = summed(others, "the other " + std::to_string(others.size()) + " " + kind + "s");
    const int most = std::max(others.empty() ? 0 : rest.runs, std::ranges::max(shown, {}, &GroupFigures::runs).runs);
    // The 40 keeps room for the run count to the right of the longest stack: 157 runs share 314
    // units, 2 each.
    const double scale = (RunsRight - RunsLeft - 40) / std::max(most, 1);
    const double top = LegendHeight + 22;
    const std::size_t rows = own + (others.empty() ? 0 : 1);
    std::string svg = svgOpen(top + RowHeight * static_cast<double>(rows) + 8, heading) +
                      legend({Flashed, Failed, Cancelled}, RunsLeft) + text(RunsLeft, top - 6, "runs") +
                      text(YieldLeft, top - 6, "yield");
    double y = top;
    for (const GroupFigures& figures : shown) {
        svg += groupRow(figures, "<g class=\"" + std::string(kind) + "\"" + figureData(figures) + ">", y, scale);
        y += RowHeight;
    }
    if (!others.empty())
        svg += groupRow(rest, "<g class=\"rest\"" + attribute("data-groups", std::to_string(others.size())) +
                                  figureData(rest) + ">", y, scale);
    return "<section class=\"chart\"><h2>" + heading + "</h2>\n" + svg + "</svg></section>\n";
}
