/*
 * Builds a run report as one HTML page in a string, with its style sheet, fill patterns and SVG
 * charts inline. reportHtml takes figures that are already grouped and counted, and joins the
 * sections in page order; a range without runs gets a note and the table only. Each chart works
 * out its own scale from its highest count and draws through the small helpers for rectangles,
 * texts and lines. Those helpers insert strings as they are, so group, status and place names go
 * through escaped first. The patterns stand once at the top of the body, and the fills refer to
 * them by id.
 */
#include "report/ReportHtml.h"

#include "report/ReportText.h"
#include "runs/ShownText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Charts are drawn in these units and scaled to the page's width: 900 fills a 1280-pixel
// screen's column and shrinks to A4's.
constexpr double ChartWidth = 900;
// The margins of 56 units hold the counts at the left and the percentages at the right, which
// leaves a plot from 56 to 844, 788 units wide.
constexpr double PlotLeft = 56;
constexpr double PlotRight = ChartWidth - 56;
constexpr double LegendHeight = 30;
constexpr double AxisHeight = 44;
constexpr double TimePlotHeight = 220;
constexpr double BarShare = 0.8;  // of a bar's slot; the rest keeps neighbours apart
constexpr int TimeLabelsAtMost = 18;
constexpr double RowHeight = 24;
// The columns of a row chart, in chart units: labels end at 236, run bars start at 246, and the
// yield's frame takes 660 to 820. The space after each bar column is for the figure written there.
constexpr double LabelRight = 236;
constexpr double RunsLeft = 246;
constexpr double RunsRight = 600;
constexpr double YieldLeft = 660;
constexpr double YieldRight = 820;
// Counted in UTF-8 bytes, not characters, so a label with accented letters is cut earlier than a
// plain one.
constexpr std::size_t LabelBytesAtMost = 34;
constexpr std::size_t PlacesShown = 5;
constexpr double FailureBarWidth = 160;

// A series' fill, and its swatch's name in the legend: solid, hatched or dotted, so that
// a grey print still tells them apart.
struct Series {
    // Either a colour or a url(#id); such an id must exist in Patterns, or the bar loses its fill.
    const char* fill;
    const char* name;
};
constexpr Series Flashed{"#2e6b34", "flashed"};
constexpr Series Failed{"url(#failed)", "failed"};
constexpr Series Cancelled{"url(#cancelled)", "cancelled"};
constexpr Series OtherPorts{"#4a6fa5", "flashed runs"};
constexpr Series SlowPorts{"url(#slow)", "of the slow ports"};

const char* const Style = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #111; margin: 0 auto; max-width: 960px; padding: 16px; }
h1 { font-size: 1.5em; margin: 0 0 4px; }
h2 { font-size: 1.15em; margin: 28px 0 8px; border-bottom: 1px solid #888; }
p.range { margin: 0 0 16px; color: #333; }
p.empty { font-size: 1.6em; margin: 40px 0; }
.totals { display: flex; flex-wrap: wrap; gap: 10px; }
.total { border: 1px solid #888; padding: 6px 14px; min-width: 96px; }
.total .value { display: block; font-size: 2.2em; font-weight: bold; }
.total .name { color: #333; }
svg.chart { width: 100%; height: auto; display: block; }
svg text { font-size: 12px; fill: #111; }
svg .axis { stroke: #444; stroke-width: 1; }
svg .grid { stroke: #ccc; stroke-width: 1; }
svg .yield { fill: none; stroke: #000; stroke-width: 2; }
table { border-collapse: collapse; width: 100%; font-size: 0.9em; }
th, td { border-bottom: 1px solid #bbb; padding: 3px 6px; text-align: right; vertical-align: top; }
th:first-child, td:first-child, th:last-child, td:last-child { text-align: left; }
tr.total td { font-weight: bold; }
td:not(:first-child):not(:last-child) { white-space: nowrap; }
@media print { body { max-width: none; padding: 0; } section.chart { break-inside: avoid; } }
@page { size: A4; margin: 12mm; }
)";

// The patterns every chart refers to, in one place of the page.
const char* const Patterns = R"svg(<svg width="0" height="0" style="position:absolute" aria-hidden="true"><defs>
<pattern id="failed" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#f6c9c4"/><line x1="0" y1="0" x2="0" y2="6" stroke="#a4161a" stroke-width="3"/></pattern>
<pattern id="cancelled" width="5" height="5" patternUnits="userSpaceOnUse"><rect width="5" height="5" fill="#e4e4e4"/><circle cx="2.5" cy="2.5" r="1.1" fill="#333"/></pattern>
<pattern id="slow" width="6" height="6" patternUnits="userSpaceOnUse"><rect width="6" height="6" fill="#f2b134"/><path d="M0 0L6 6M6 0L0 6" stroke="#000" stroke-width="1"/></pattern>
<pattern id="quiet" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(-45)"><rect width="8" height="8" fill="#f4f4f4"/><line x1="0" y1="0" x2="0" y2="8" stroke="#ddd" stroke-width="2"/></pattern>
</defs></svg>
)svg";

// A text of the stations' as HTML text or an attribute's value: no control character, no markup.
std::string escaped(std::string_view text)
{
    std::string html;
    // Going byte by byte is enough for UTF-8, as no byte of a multi-byte character equals one of
    // these five. Both kinds of quote are replaced, so the result fits an attribute in either.
    for (const char c : printable(text)) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
    return html;
}

// A label that fits its column; the whole text is in the row's title and data.
std::string shortened(std::string text)
{
    if (text.size() <= LabelBytesAtMost)
        return text;
    // One place is given up for the ellipsis, then the cut moves back over continuation bytes
    // (10xxxxxx) so that no character is split. Forty plain letters keep 33; if a two-byte
    // character starts at byte 32, the cut falls at 32 and drops it whole.
    std::size_t cut = LabelBytesAtMost - 1;
    while (cut && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut) + "\u2026";
}

// Formats through printf, so the decimal point follows the C locale; coordinates need it to stay a
// dot. At most 31 characters fit, and anything longer is truncated.
std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Puts a space in front, so that calls can be chained straight after a tag's name. The value must
// already be escaped.
std::string attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + "\"";
}

// Sizes below zero are drawn as zero, because SVG does not allow negative ones. The seconds chart
// can ask for them: its bars are a slot less 2 units wide, which is negative above 394 bins.
std::string rect(double x, double y, double width, double height, const char* fill)
{
    return "<rect x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" width=\"" + fixed(std::max(width, 0.0), 1) +
           "\" height=\"" + fixed(std::max(height, 0.0), 1) + "\" fill=\"" + fill + "\" stroke=\"#222\" stroke-width=\"0.5\"/>";
}

// Takes finished HTML, so names must be escaped by the caller. y is the baseline of the letters,
// which is why callers add 4 to centre a text on a line or a row.
std::string text(double x, double y, const std::string& html, const char* anchor = "start")
{
    return "<text x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" text-anchor=\"" + anchor + "\">" + html + "</text>";
}

// The kind is a class of the style sheet, "axis" or "grid", which gives the line its colour;
// without such a class it has no stroke and does not show.
std::string line(double x1, double y1, double x2, double y2, const char* kind)
{
    return "<line class=\"" + std::string(kind) + "\" x1=\"" + fixed(x1, 1) + "\" y1=\"" + fixed(y1, 1) + "\" x2=\"" +
           fixed(x2, 1) + "\" y2=\"" + fixed(y2, 1) + "\"/>";
}

// Text widths are not known here, so each entry moves on by 28 units plus an estimated 7 per
// letter: "flashed" takes 28 + 49 = 77 before the next swatch starts.
std::string legend(std::initializer_list<Series> series, double x)
{
    std::string svg;
    for (const Series& one : series) {
        svg += rect(x, 8, 14, 14, one.fill) + text(x + 19, 19, one.name);
        x += 28 + 7.0 * static_cast<double>(std::string_view(one.name).size());
    }
    return svg;
}

// Opens the element only; each chart appends the closing tag itself. The label goes into an
// attribute unescaped, so it must be free of markup.
std::string svgOpen(double height, const std::string& label)
{
    return "<svg class=\"chart\" viewBox=\"0 0 " + fixed(ChartWidth, 0) + " " + fixed(height, 0) +
           "\" role=\"img\" aria-label=\"" + label + "\">";
}

// 1, 2 or 5 times a power of ten, at least `value`: an axis's top.
int niceCeiling(int value)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on until one is large enough: 37 gives 50. A value of 0
    // gives 1, so the scales divided by this result never divide by zero.
    for (int power = 1;; power *= 10)
        for (const int step : {1, 2, 5})
            if (step * power >= value)
                return step * power;
}

// The counts' axis at the left of a plot, with its grid: whole steps of 1, 2 or 5 times a power of ten.
std::string countAxis(double top, double bottom, int highest)
{
    // Relies on a top from niceCeiling, so that the whole-number division for the labels is exact.
    // Five steps suit 50 (by 10) and 100 (by 20), but 200 would go by 40, so a top starting with 2
    // takes four steps of 50. Tops of 1 and 2 get one step per run.
    int steps = 5;
    if (highest < steps)
        steps = highest;
    else if (std::to_string(highest).front() == '2')
        steps = 4;
    std::string svg;
    for (int step = 0; step <= steps; ++step) {
        // SVG's y grows downwards, so step 0 lies at the bottom and is drawn as the axis; the
        // steps above it are grid lines.
        const double y = bottom - (bottom - top) * step / steps;
        svg += line(PlotLeft, y, PlotRight, y, step ? "grid" : "axis");
        svg += text(PlotLeft - 6, y + 4, std::to_string(highest * step / steps), "end");
    }
    return svg;
}

// What a group's or an hour's element carries: its figures, as the text report has them.
std::string figureData(const GroupFigures& figures)
{
    std::string data = attribute("data-group", escaped(figures.group)) + attribute("data-runs", std::to_string(figures.runs)) +
                       attribute("data-flashed", std::to_string(figures.flashed)) +
                       attribute("data-failed", std::to_string(figures.failed)) +
                       attribute("data-cancelled", std::to_string(figures.cancelled));
    // A missing yield or median leaves its attribute out, so whoever reads the data can tell it
    // from a figure of zero.
    if (figures.yield)
        data += attribute("data-yield", shortestText(*figures.yield));
    if (figures.medianSeconds)
        data += attribute("data-median-seconds", shortestText(*figures.medianSeconds));
    return data;
}

// A title inside an SVG group is what browsers show as its tooltip. It carries the whole name,
// also where the row's label is shortened.
std::string figuresTitle(const GroupFigures& figures)
{
    std::string title = escaped(figures.group) + ": " + std::to_string(figures.runs) + " runs, " +
                        std::to_string(figures.flashed) + " flashed, " + std::to_string(figures.failed) + " failed, " +
                        std::to_string(figures.cancelled) + " cancelled";
    if (figures.yield)
        title += ", yield " + yieldText(figures.yield);
    return "<title>" + title + "</title>";
}

// Flashed, failed and cancelled on top of one another from `bottom` up, `scale` units a run.
std::string stackedColumn(const GroupFigures& figures, double x, double width, double bottom, double scale)
{
    std::string svg;
    for (const auto& [count, series] : {std::pair{figures.flashed, Flashed}, std::pair{figures.failed, Failed},
                                        std::pair{figures.cancelled, Cancelled}}) {
        // Empty parts are skipped, since even a rectangle without height could leave its outline.
        // For 6 flashed and 2 failed at 22 units a run and a bottom of 260, the first spans 260 to
        // 128 and the second 128 to 84.
        if (!count)
            continue;
        svg += rect(x, bottom - count * scale, width, count * scale, series.fill);
        bottom -= count * scale;
    }
    return svg;
}

std::string totalsSection(const GroupFigures& total)
{
    // The name serves both as the caption and as the data-figure key, so rewording a caption
    // changes the key too. An empty value is shown as a dash.
    const auto tile = [](const char* name, const std::string& value) {
        return "<div class=\"total\" data-figure=\"" + std::string(name) + "\"><span class=\"value\">" +
               (value.empty() ? "\u2013" : value) + "</span><span class=\"name\">" + name + "</span></div>\n";
    };
    return "<section class=\"totals\">\n" + tile("runs", std::to_string(total.runs)) +
           tile("flashed", std::to_string(total.flashed)) + tile("failed", std::to_string(total.failed)) +
           tile("cancelled", std::to_string(total.cancelled)) + tile("yield", yieldText(total.yield)) +
           tile("median seconds", secondsText(total.medianSeconds)) + "</section>\n";
}

// "21:00" under each labelled hour, and the day under the first and where the day changes.
std::string hourLabels(const std::vector<GroupFigures>& hours, double slot, double bottom)
{
    std::string svg;
    // Rounded up, so that there are never more than 18 labels: 48 hours give 65 / 18 = 3, a label
    // at every third hour and 16 in all.
    const std::size_t stride = (hours.size() + TimeLabelsAtMost - 1) / TimeLabelsAtMost;
    std::string day;
    for (std::size_t hour = 0; hour < hours.size(); hour += stride) {
        const std::string& name = hours[hour].group;  // "2026-12-12 21:00Z"
        const double x = PlotLeft + slot * (static_cast<double>(hour) + 0.5);
        // The cuts depend on the exact shape of the name: the day in the first 10 characters, the
        // time in 5 from position 11. On a name shorter than 11 characters substr throws.
        svg += text(x, bottom + 16, name.substr(11, 5), "middle");
        // Compared with the last labelled hour, not the last hour, so the day appears at the first
        // label after midnight even when midnight itself has none.
        if (name.substr(0, 10) != day) {
            day = name.substr(0, 10);
            svg += text(x, bottom + 31, day, "middle");
        }
    }
    return svg;
}

std::string hoursChart(const ReportCharts& charts)
{
    const std::vector<GroupFigures>& hours = charts.hours;
    const double top = LegendHeight + 10;
    const double bottom = top + TimePlotHeight;
    // Needs at least one hour: the slot divides by their number, and the maximum of an empty list
    // is undefined.
    const double slot = (PlotRight - PlotLeft) / static_cast<double>(hours.size());
    const int highest = niceCeiling(std::ranges::max(hours, {}, &GroupFigures::runs).runs);
    const double scale = TimePlotHeight / highest;
    // Yield is a fraction from 0 to 1 on the plot's full height, independent of the runs' scale:
    // 0.5 lies 110 units above the bottom.
    const auto yieldY = [&](double yield) { return bottom - yield * TimePlotHeight; };

    std::string svg = svgOpen(bottom + AxisHeight, "runs and yield per hour") +
                      legend({Flashed, Failed, Cancelled}, PlotLeft) +
                      "<line class=\"yield\" x1=\"560\" y1=\"15\" x2=\"590\" y2=\"15\"/><circle cx=\"575\" cy=\"15\" r=\"3\" fill=\"#fff\" stroke=\"#000\"/>" +
                      text(596, 19, "yield (right axis)") + countAxis(top, bottom, highest);
    for (const int percent : {0, 50, 100})
        svg += text(PlotRight + 6, yieldY(percent / 100.0) + 4, std::to_string(percent) + " %");
    svg += text(14, top - 8, "runs");

    // Hours without runs: a pale band across the plot, so a gap reads as one.
    for (std::size_t hour = 0; hour < hours.size();) {
        // Gathers neighbouring quiet hours into one band. If this hour has runs, end stays where
        // it is and no band is drawn.
        std::size_t end = hour;
        while (end < hours.size() && !hours[end].runs)
            ++end;
        if (end > hour) {
            const double x = PlotLeft + slot * static_cast<double>(hour);
            const double width = slot * static_cast<double>(end - hour);
            svg += "<rect x=\"" + fixed(x, 1) + "\" y=\"" + fixed(top, 1) + "\" width=\"" + fixed(width, 1) +
                   "\" height=\"" + fixed(TimePlotHeight, 1) + "\" fill=\"url(#quiet)\"/>";
            // A narrow band has no room for the words. With 24 hours a slot is about 33 units, so
            // one quiet hour stays bare and two together are labelled.
            if (width >= 48)
                svg += text(x + width / 2, bottom - 8, "no runs", "middle");
        }
        // Moves past the band, or by one hour if there was none; without the + 1 an hour with runs
        // would hold the loop forever.
        hour = std::max(end, hour + 1);
    }

    std::string yieldLine;
    for (std::size_t hour = 0; hour < hours.size(); ++hour) {
        const GroupFigures& figures = hours[hour];
        const double x = PlotLeft + slot * static_cast<double>(hour);
        // The bar takes 80 % of the slot, with half of the remainder on each side. Columns come
        // after the bands, as SVG paints later elements over earlier ones.
        svg += "<g class=\"hour\"" + figureData(figures) + ">" + figuresTitle(figures) +
               stackedColumn(figures, x + slot * (1 - BarShare) / 2, slot * BarShare, bottom, scale) + "</g>\n";
        // The yield's line breaks where an hour has none.
        if (figures.yield)
            yieldLine += (yieldLine.empty() ? "" : " ") + fixed(x + slot / 2, 1) + "," + fixed(yieldY(*figures.yield), 1);
        // The points gathered so far are written out at a gap and after the last hour; without the
        // second case the line's last stretch would be lost.
        if (!yieldLine.empty() && (!figures.yield || hour + 1 == hours.size())) {
            svg += "<polyline class=\"yield\" points=\"" + yieldLine + "\"/>";
            yieldLine.clear();
        }
    }
    // A separate pass, so the dots lie on top of every column and line. They also show an hour
    // whose neighbours have no yield, as a polyline of a single point draws nothing.
    for (std::size_t hour = 0; hour < hours.size(); ++hour)
        if (hours[hour].yield)
            svg += "<circle cx=\"" + fixed(PlotLeft + slot * (static_cast<double>(hour) + 0.5), 1) + "\" cy=\"" +
                   fixed(yieldY(*hours[hour].yield), 1) + "\" r=\"3\" fill=\"#fff\" stroke=\"#000\"/>";
    svg += hourLabels(hours, slot, bottom) + "</svg>\n";

    std::string section = "<section class=\"chart\"><h2>Runs and yield per hour (UTC)</h2>\n" + svg;
    if (charts.runsBeforeHours)
        section += "<p>" + std::to_string(charts.runsBeforeHours) + " earlier runs are in the totals and the table, not in this chart.</p>\n";
    return section + "</section>\n";
}

// A row per group: its runs stacked, its yield as a bar of 100 %.
std::string groupsChart(const std::vector<GroupFigures>& groups, const char* kind, const std::string& heading)
{
    const int most = std::ranges::max(groups, {}, &GroupFigures::runs).runs;
    // Forty units stay free for the number after the longest bar, leaving 314: with 157 runs at
    // most, each run is 2 units wide. The lower limit of 1 avoids dividing by zero when no group
    // has runs.
    const double scale = (RunsRight - RunsLeft - 40) / std::max(most, 1);
    const double top = LegendHeight + 22;
    std::string svg = svgOpen(top + RowHeight * static_cast<double>(groups.size()) + 8, heading) +
                      legend({Flashed, Failed, Cancelled}, RunsLeft) + text(RunsLeft, top - 6, "runs") +
                      text(YieldLeft, top - 6, "yield");
    double y = top;
    for (const GroupFigures& figures : groups) {
        const double middle = y + RowHeight / 2;
        // Shortened first and escaped after; the other way round, the cut could fall inside an
        // entity such as &amp; and break the markup.
        svg += "<g class=\"" + std::string(kind) + "\"" + figureData(figures) + ">" + figuresTitle(figures) +
               text(LabelRight, middle + 4, escaped(shortened(figures.group)), "end");
        // Left to right: flashed, failed, cancelled.
        double x = RunsLeft;
        for (const auto& [count, series] : {std::pair{figures.flashed, Flashed}, std::pair{figures.failed, Failed},
                                            std::pair{figures.cancelled, Cancelled}}) {
            svg += count ? rect(x, y + 4, count * scale, RowHeight - 8, series.fill) : "";
            x += count * scale;
        }
        // By now x is the end of the last bar, so the total follows directly after it.
        svg += text(x + 5, middle + 4, std::to_string(figures.runs));
        // The frame stands for 100 % and is 160 units wide; a yield of 0.75 fills 120 of them. A
        // group without a yield keeps an empty frame and says so, which sets it apart from a yield
        // of 0.
        svg += "<rect x=\"" + fixed(YieldLeft, 1) + "\" y=\"" + fixed(y + 5, 1) + "\" width=\"" +
               fixed(YieldRight - YieldLeft, 1) + "\" height=\"" + fixed(RowHeight - 10, 1) +
               "\" fill=\"none\" stroke=\"#444\"/>";
        if (figures.yield)
            svg += rect(YieldLeft, y + 5, (YieldRight - YieldLeft) * *figures.yield, RowHeight - 10, "#111");
        svg += text(YieldRight + 6, middle + 4, figures.yield ? yieldText(figures.yield) : "no yield") + "</g>\n";
        y += RowHeight;
    }
    return "<section class=\"chart\"><h2>" + heading + "</h2>\n" + svg + "</svg></section>\n";
}

std::string placesText(const FailurePlaces& failure)
{
    std::string html;
    // Places keep the order they come in, and only the first five are named: seven places end with
    // "and 2 more".
    for (std::size_t place = 0; place < std::min(failure.places.size(), PlacesShown); ++place) {
        const auto& [name, count] = failure.places[place];
        html += (place ? ", " : "") + std::string("<span class=\"place\"") + attribute("data-place", escaped(name)) +
                attribute("data-runs", std::to_string(count)) + ">" + escaped(name) + " (" + std::to_string(count) +
                ")</span>";
    }
    if (failure.places.size() > PlacesShown)
        html += " and " + std::to_string(failure.places.size() - PlacesShown) + " more";
    return html;
}

std::string failuresSection(const std::vector<FailurePlaces>& failures)
{
    std::string html = "<section class=\"failures\"><h2>Commonest failures</h2>\n";
    if (failures.empty())
        return html + "<p>No run failed.</p></section>\n";
    html += "<table><tr><th>status</th><th>failed runs</th><th></th><th>where (station port)</th></tr>\n";
    // The first status sets the full bar width, so the list must come with the commonest first and
    // its count must not be zero. Beside a first status of 10 runs, one with 5 gets 80 of the 160
    // units.
    const int most = failures.front().runs;
    for (const FailurePlaces& failure : failures)
        html += "<tr class=\"failure\"" + attribute("data-status", escaped(failure.status)) +
                attribute("data-runs", std::to_string(failure.runs)) + "><td>" + escaped(failure.status) + "</td><td>" +
                std::to_string(failure.runs) + "</td><td><svg width=\"" + fixed(FailureBarWidth, 0) +
                "\" height=\"14\">" + rect(0, 1, FailureBarWidth * failure.runs / most, 12, Failed.fill) +
                "</svg></td><td>" + placesText(failure) + "</td></tr>\n";
    return html + "</table></section>\n";
}

std::string secondsChart(const SecondsHistogram& histogram, const std::vector<GroupFigures>& ports,
                         std::optional<double> median)
{
    const double top = LegendHeight + 10;
    const double bottom = top + TimePlotHeight;
    // As with the hours, at least one bin is needed here; reportHtml leaves the chart out when
    // there are none.
    const double slot = (PlotRight - PlotLeft) / static_cast<double>(histogram.bins.size());
    const int highest = niceCeiling(std::ranges::max(histogram.bins, {}, &SecondsBin::runs).runs);
    const double scale = TimePlotHeight / highest;
    // Bins narrower than a second need a decimal, or neighbouring labels would read alike. The
    // tooltips use one decimal more than the axis.
    const int decimals = histogram.width < 1 ? 1 : 0;

    std::string svg = svgOpen(bottom + AxisHeight, "flashed runs by seconds") + legend({OtherPorts, SlowPorts}, PlotLeft) +
                      countAxis(top, bottom, highest) + text(14, top - 8, "runs");
    const std::size_t stride = (histogram.bins.size() + TimeLabelsAtMost - 1) / TimeLabelsAtMost;
    for (std::size_t index = 0; index < histogram.bins.size(); ++index) {
        const SecondsBin& bin = histogram.bins[index];
        const double x = PlotLeft + slot * static_cast<double>(index);
        // The slow ports' runs are part of bin.runs, so they are taken off to get the lower part
        // of the bar. Of 10 runs with 4 slow ones, 6 are drawn from the bottom and the 4 reach
        // from there up to the height of 10.
        const int others = bin.runs - bin.slowPortRuns;
        svg += "<g class=\"bin\"" + attribute("data-from", shortestText(bin.from)) +
               attribute("data-to", shortestText(bin.from + histogram.width)) + attribute("data-runs", std::to_string(bin.runs)) +
               attribute("data-slow-port-runs", std::to_string(bin.slowPortRuns)) + "><title>" +
               fixed(bin.from, decimals + 1) + " to " + fixed(bin.from + histogram.width, decimals + 1) + " s: " +
               std::to_string(bin.runs) + " runs, " + std::to_string(bin.slowPortRuns) + " of the slow ports</title>";
        if (others)
            svg += rect(x + 1, bottom - others * scale, slot - 2, others * scale, OtherPorts.fill);
        if (bin.slowPortRuns)
            svg += rect(x + 1, bottom - bin.runs * scale, slot - 2, bin.slowPortRuns * scale, SlowPorts.fill);
        svg += "</g>\n";
        // The label stands at the bin's left edge, not its middle, because it names the value
        // where the bin starts.
        if (index % stride == 0)
            svg += text(x, bottom + 16, fixed(bin.from, decimals), "middle");
    }
    svg += text(PlotRight, bottom + 34, "seconds", "end") + "</svg>\n";

    // The percentage is worked out from SlowPortFactor, so the sentence follows the constant: a
    // factor of 1.2 would read as 20 %.
    std::string note = "<p>The slow ports: those whose median is more than " +
                       fixed((SlowPortFactor - 1) * 100, 0) + " % above that of all flashed runs (" +
                       secondsText(median) + " s): ";
    if (histogram.slowPorts.empty())
        note += "none.";
    for (std::size_t index = 0; index < histogram.slowPorts.size(); ++index) {
        // Each slow port must also be among the ports, spelled the same, since the result of the
        // search is used without a test. That list is therefore needed whatever the report is
        // grouped by.
        const auto port = std::ranges::find(ports, histogram.slowPorts[index], &GroupFigures::group);
        note += (index ? ", " : "") + std::string("<span class=\"slow-port\"") +
                attribute("data-port", escaped(port->group)) + "><b>" + escaped(port->group) + "</b> (median " +
                secondsText(port->medianSeconds) + " s)</span>";
    }
    return "<section class=\"chart\"><h2>Seconds to flash</h2>\n" + svg + note + "</p></section>\n";
}

// What the page's runs are: "Runs of station st2", "Runs of line L1", or "Runs".
std::string pageTitle(const ReportCharts& charts)
{
    // A single station names the page even if a line is set as well. The title is returned already
    // escaped, so reportHtml inserts it as it is.
    if (charts.stations.size() == 1)
        return "Runs of station " + escaped(charts.stations.front().group);
    if (charts.line)
        return "Runs of line " + escaped(*charts.line);
    return "Runs";
}

std::string tableSection(const Report& report, const std::string& groupName)
{
    // The first row holds the headings and the last the totals; the rows between are the groups.
    // The order matters, as the classes below are given by position alone.
    const auto rows = reportRows(report, groupName);
    std::string html = "<section class=\"table\"><h2>The report by " + groupName + "</h2>\n<table>\n<tr>";
    for (const std::string& cell : rows.front())
        html += "<th>" + escaped(cell) + "</th>";
    html += "</tr>\n";
    for (std::size_t row = 1; row < rows.size(); ++row) {
        html += row + 1 == rows.size() ? "<tr class=\"total\">" : "<tr class=\"group\">";
        for (const std::string& cell : rows[row])
            html += "<td>" + escaped(cell) + "</td>";
        html += "</tr>\n";
    }
    return html + "</table></section>\n";
}

}  // namespace

std::string reportHtml(const ReportCharts& charts, Grouping grouping, const std::string& groupName,
                       const std::string& range)
{
    const std::string title = pageTitle(charts);
    // The policy in the head lets the browser load nothing and apply inline styles only. A script,
    // font or image added to the page would be blocked until the policy is changed too.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" + title + ": " + escaped(range) + "</title>\n<style>" + Style +
                       "</style></head>\n<body>\n" + Patterns + "<h1>" + title +
                       "</h1>\n<p class=\"range\">" + escaped(range) + "</p>\n";
    const GroupFigures& total = charts.table.total;
    // Leaves before the charts, which divide by the number of hours or groups and take the highest
    // of them, and so cannot work on empty lists.
    if (!total.runs)
        return html + "<p class=\"empty\">No runs in this range.</p>\n" + tableSection(charts.table, groupName) +
               "</body></html>\n";
    html += totalsSection(total) + hoursChart(charts) + groupsChart(charts.stations, "station", "Runs and yield per station, the worst yield first");
    // The port chart is added only when the report is by port, while the station chart is always
    // there once the range has runs.
    if (grouping == Grouping::Port)
        html += groupsChart(charts.ports, "port", "Runs and yield per port, the worst yield first");
    html += failuresSection(charts.failures);
    if (!charts.seconds.bins.empty())
        html += secondsChart(charts.seconds, charts.ports, total.medianSeconds);
    return html + tableSection(charts.table, groupName) + "</body></html>\n";
}
