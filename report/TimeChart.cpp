/*
 * Draws one column per time bin, stacked by result, with the yield as a line over the columns on
 * its own axis from 0 to 100 %. Both axes share the plot's height, but runs are scaled by the
 * highest count and the yield is a fraction of the full height. SVG paints in the order of the
 * text, so the string is put together from back to front: grid, bands for empty bins, columns and
 * line, then the markers.
 */
#include "report/TimeChart.h"

#include "report/Svg.h"
#include "report/TimeAxis.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr double BarShare = 0.8;  // of a bar's slot; the rest keeps neighbours apart
constexpr double MarkerRadius = 3;
// A yield's marker where a bin is so wide at least; narrower ones show the line alone.
constexpr double MarkerSlotAtLeast = 4 * MarkerRadius;
constexpr double NoRunsTextWidth = 48;
constexpr double TickLength = 4;
constexpr double FirstRowBelow = 16;
constexpr double RowSpacing = 15;

const char* binName(Grouping bin)
{
    return bin == Grouping::Hour ? "hour" : bin == Grouping::Day ? "day" : "week";
}

std::string heading(Grouping bin)
{
    return std::string("Runs and yield per ") + binName(bin) + (bin == Grouping::Week ? " (UTC, from Monday)" : " (UTC)");
}

// Flashed, failed and cancelled on top of one another from `bottom` up, `scale` units a run.
std::string stackedColumn(const GroupFigures& figures, double x, double width, double bottom, double scale)
{
    std::string svg;
    for (const auto& [count, series] : {std::pair{figures.flashed, Flashed}, std::pair{figures.failed, Failed},
                                        std::pair{figures.cancelled, Cancelled}}) {
        // Skipped so that an empty part leaves no outline. With 22 units a run, 3 flashed and 1
        // failed give a part 66 high and one of 22 above it.
        if (!count)
            continue;
        svg += rect(x, bottom - count * scale, width, count * scale, series.fill);
        bottom -= count * scale;
    }
    return svg;
}

std::string marker(double x, double y)
{
    return "<circle cx=\"" + fixed(x, 1) + "\" cy=\"" + fixed(y, 1) + "\" r=\"" + fixed(MarkerRadius, 0) +
           "\" fill=\"#fff\" stroke=\"#000\"/>";
}

// Bins without runs: a pale band across the plot, so a gap reads as one.
std::string gaps(const std::vector<GroupFigures>& bins, double slot, double top, double bottom)
{
    std::string svg;
    for (std::size_t bin = 0; bin < bins.size();) {
        std::size_t end = bin;
        // Neighbouring empty bins become one band: for runs of 4, 0, 0, 2 it starts at bin 1,
        // `end` stops at 3, and the band is two slots wide.
        while (end < bins.size() && !bins[end].runs)
            ++end;
        if (end > bin) {
            const double x = PlotLeft + slot * static_cast<double>(bin);
            const double width = slot * static_cast<double>(end - bin);
            svg += "<rect x=\"" + fixed(x, 1) + "\" y=\"" + fixed(top, 1) + "\" width=\"" + fixed(width, 1) +
                   "\" height=\"" + fixed(bottom - top, 1) + "\" fill=\"url(#quiet)\"/>";
            if (width >= NoRunsTextWidth)
                svg += text(x + width / 2, bottom - 8, "no runs", "middle");
        }
        // Without a gap `end` equals `bin`, so the extra step is what moves the loop on.
        bin = std::max(end, bin + 1);
    }
    return svg;
}

std::string axisLabels(const TimeBins& times, double bottom)
{
    const std::int64_t start = timeBinStart(times.bin, times.first);
    // The start of the bin after the last one. The labels are thus spread over the same span as
    // the columns, and a mark at a bin's start falls on the left edge of its slot.
    const std::int64_t end = timeBinStart(times.bin, times.first + static_cast<std::int64_t>(times.bins.size()));
    std::string svg;
    for (const TimeLabel& label : timeLabels(start, end, times.bin, PlotLeft, PlotRight)) {
        if (label.row == 0)
            svg += line(label.x, bottom, label.x, bottom + TickLength, "axis");
        svg += "<text class=\"time-label\" x=\"" + fixed(label.x, 1) + "\" y=\"" +
               fixed(bottom + FirstRowBelow + RowSpacing * label.row, 1) + "\" text-anchor=\"middle\">" + label.text +
               "</text>";
    }
    return svg;
}

}  // namespace

std::string timeChart(const TimeBins& times)
{
    const std::vector<GroupFigures>& bins = times.bins;
    // The slot's width and the highest count below need at least one bin.
    if (bins.empty())
        return {};
    const double top = LegendHeight + 10;
    const double bottom = top + PlotHeight;
    const double slot = (PlotRight - PlotLeft) / static_cast<double>(bins.size());
    // The plot is 788 units wide, so markers are drawn for up to 65 bins (12.1 units each); 66
    // bins have 11.9 and show the line alone.
    const bool markers = slot >= MarkerSlotAtLeast;
    // At least 1 even when all bins are empty, so the scale never divides by zero.
    const int highest = niceCeiling(std::ranges::max(bins, {}, &GroupFigures::runs).runs);
    const double scale = PlotHeight / highest;
    const auto yieldY = [&](double yield) { return bottom - yield * PlotHeight; };

    std::string svg = svgOpen(bottom + AxisHeight, "runs and yield per " + std::string(binName(times.bin))) +
                      legend({Flashed, Failed, Cancelled}, PlotLeft) + line(560, 15, 590, 15, "yield") +
                      (markers ? marker(575, 15) : "") + text(596, 19, "yield (right axis)") +
                      countAxis(top, bottom, highest);
    for (const int percent : {0, 50, 100})
        svg += text(PlotRight + 6, yieldY(percent / 100.0) + 4, std::to_string(percent) + " %");
    svg += text(14, top - 8, "runs") + gaps(bins, slot, top, bottom);

    // Gathered apart and added after the last column, so that neither line nor columns cover the
    // markers.
    std::string markersDrawn;
    std::vector<std::pair<double, double>> segment;  // the yield's points since the last bin without one
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        const GroupFigures& figures = bins[bin];
        const double x = PlotLeft + slot * static_cast<double>(bin);
        svg += "<g class=\"time\"" + figureData(figures) + ">" + figuresTitle(figures) +
               stackedColumn(figures, x + slot * (1 - BarShare) / 2, slot * BarShare, bottom, scale) + "</g>\n";
        // Yields of 0.9, 0.8, none, 1.0 give a line of two points, closed at the third bin, and a
        // dash for the fourth, closed because it is the last.
        if (figures.yield) {
            segment.emplace_back(x + slot / 2, yieldY(*figures.yield));
            if (markers)
                markersDrawn += marker(x + slot / 2, yieldY(*figures.yield));
        }
        // The line breaks where a bin has no yield; a yield alone is a dash across its bar.
        if (!segment.empty() && (!figures.yield || bin + 1 == bins.size())) {
            // A polyline of one point would show nothing, so it is widened to the bar's two edges.
            // Both new points are computed before the assignment replaces segment[0].
            if (segment.size() == 1)
                segment = {{segment[0].first - slot * BarShare / 2, segment[0].second},
                           {segment[0].first + slot * BarShare / 2, segment[0].second}};
            std::string points;
            for (const auto& [pointX, pointY] : segment)
                points += (points.empty() ? "" : " ") + fixed(pointX, 1) + "," + fixed(pointY, 1);
            svg += "<polyline class=\"yield\" points=\"" + points + "\"/>";
            segment.clear();
        }
    }
    svg += markersDrawn + axisLabels(times, bottom) + "</svg>\n";
    return "<section class=\"chart\"><h2>" + heading(times.bin) + "</h2>\n" + svg + "</section>\n";
}
