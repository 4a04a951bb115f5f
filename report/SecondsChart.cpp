/*
 * Draws the histogram as one SVG, a column per bin, and follows it with a sentence naming the slow
 * ports and their medians. Each column is split in two: the other ports' runs from the axis up,
 * the slow ports' on top. The histogram must hold at least one bin, as the column width and the
 * highest count are taken from its bins.
 */
#include "report/SecondsChart.h"

#include "report/ReportText.h"
#include "report/Svg.h"

#include <algorithm>

namespace {

constexpr int SecondsLabelsAtMost = 18;
constexpr Series OtherPorts{"#4a6fa5", "flashed runs"};
constexpr Series SlowPorts{"url(#slow)", "of the slow ports"};

}  // namespace

std::string secondsChart(const SecondsHistogram& histogram, const std::vector<GroupFigures>& ports,
                         std::optional<double> median)
{
    const double top = LegendHeight + 10;
    const double bottom = top + PlotHeight;
    const double slot = (PlotRight - PlotLeft) / static_cast<double>(histogram.bins.size());
    // niceCeiling() gives at least 1, so the division for the scale holds.
    const int highest = niceCeiling(std::ranges::max(histogram.bins, {}, &SecondsBin::runs).runs);
    const double scale = PlotHeight / highest;
    const int decimals = histogram.width < 1 ? 1 : 0;

    std::string svg = svgOpen(bottom + AxisHeight, "flashed runs by seconds") + legend({OtherPorts, SlowPorts}, PlotLeft) +
                      countAxis(top, bottom, highest) + text(14, top - 8, "runs");
    // Rounded up, so that at most 18 bins are labelled: 40 bins give (40 + 17) / 18 = 3, a label
    // at every third bin, 14 in all.
    const std::size_t stride = (histogram.bins.size() + SecondsLabelsAtMost - 1) / SecondsLabelsAtMost;
    for (std::size_t index = 0; index < histogram.bins.size(); ++index) {
        const SecondsBin& bin = histogram.bins[index];
        const double x = PlotLeft + slot * static_cast<double>(index);
        const int others = bin.runs - bin.slowPortRuns;
        svg += "<g class=\"bin\"" + attribute("data-from", shortestText(bin.from)) +
               attribute("data-to", shortestText(bin.from + histogram.width)) + attribute("data-runs", std::to_string(bin.runs)) +
               attribute("data-slow-port-runs", std::to_string(bin.slowPortRuns)) + "><title>" +
               fixed(bin.from, decimals + 1) + " to " + fixed(bin.from + histogram.width, decimals + 1) + " s: " +
               std::to_string(bin.runs) + " runs, " + std::to_string(bin.slowPortRuns) + " of the slow ports</title>";
        if (others)
            svg += rect(x + 1, bottom - others * scale, slot - 2, others * scale, OtherPorts.fill);
        // Its top is the height of all the bin's runs and its foot the top of the others: with 10
        // runs, 3 of them slow, it spans 7 to 10.
        if (bin.slowPortRuns)
            svg += rect(x + 1, bottom - bin.runs * scale, slot - 2, bin.slowPortRuns * scale, SlowPorts.fill);
        svg += "</g>\n";
        // The label stands at the column's left edge, where the bin's seconds begin, not under its
        // middle.
        if (index % stride == 0)
            svg += text(x, bottom + 16, fixed(bin.from, decimals), "middle");
    }
    svg += text(PlotRight, bottom + 34, "seconds", "end") + "</svg>\n";

    std::string note = "<p>The slow ports: those whose median is more than " +
                       fixed((SlowPortFactor - 1) * 100, 0) + " % above that of all flashed runs (" +
                       secondsText(median) + " s): ";
    if (histogram.slowPorts.empty())
        note += "none.";
    for (std::size_t index = 0; index < histogram.slowPorts.size(); ++index) {
        // Relies on each slow port being one of `ports`, matched by its group's name.
        const auto port = std::ranges::find(ports, histogram.slowPorts[index], &GroupFigures::group);
        note += (index ? ", " : "") + std::string("<span class=\"slow-port\"") +
                attribute("data-port", escaped(port->group)) + "><b>" + escaped(port->group) + "</b> (median " +
                secondsText(port->medianSeconds) + " s)</span>";
    }
    return "<section class=\"chart\"><h2>Seconds to flash</h2>\n" + svg + note + "</p></section>\n";
}
