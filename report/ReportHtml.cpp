/*
 * Builds the report's page as one string, from figures that are already computed. reportHtml
 * begins with pageStart and appends one section after another, each from a function that returns
 * its own closed markup. The styles and the fill patterns are written once at the top, and the
 * charts further down refer to them by class and id. Texts that come from the runs pass through
 * escaped on their way into the markup, and a new section has to do the same. A report without
 * runs ends after the heading, a notice and the table.
 */
#include "report/ReportHtml.h"

#include "report/GroupsChart.h"
#include "report/ReportText.h"
#include "report/SecondsChart.h"
#include "report/Svg.h"
#include "report/TimeChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A std::size_t because placesText hands it to std::min beside a vector's size, and both arguments
// must have the same type.
constexpr std::size_t PlacesShown = 5;
constexpr double FailureBarWidth = 160;

// In the tables the first and last columns hold text and align left; the figures between them
// align right and do not wrap. The rule for tr.total applies to the class that tableSection gives
// the last row. In print the page drops its width limit, and a chart's section is kept from
// breaking across two sheets.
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

std::string totalsSection(const GroupFigures& total)
{
    // An empty value means there is no such figure, as for the yield or the median when yieldText
    // or secondsText gets nothing; the tile then shows a dash, so that it is not mistaken for
    // zero. The name serves both as label and as data-figure, so rewording a label also changes
    // what a reader of the attributes has to look for.
    const auto tile = [](const char* name, const std::string& value) {
        return "<div class=\"total\" data-figure=\"" + std::string(name) + "\"><span class=\"value\">" +
               (value.empty() ? "\u2013" : value) + "</span><span class=\"name\">" + name + "</span></div>\n";
    };
    return "<section class=\"totals\">\n" + tile("runs", std::to_string(total.runs)) +
           tile("flashed", std::to_string(total.flashed)) + tile("failed", std::to_string(total.failed)) +
           tile("cancelled", std::to_string(total.cancelled)) + tile("re-flashes", std::to_string(total.reflashes)) +
           tile("unscanned", std::to_string(total.unscanned)) + tile("yield", yieldText(total.yield)) +
           tile("median seconds", secondsText(total.medianSeconds)) + "</section>\n";
}

std::string placesText(const FailurePlaces& failure)
{
    std::string html;
    // Lists places in the order they come, so the list must already have the ones to show in
    // front.
    for (std::size_t place = 0; place < std::min(failure.places.size(), PlacesShown); ++place) {
        const auto& [name, count] = failure.places[place];
        html += (place ? ", " : "") + std::string("<span class=\"place\"") + attribute("data-place", escaped(name)) +
                attribute("data-runs", std::to_string(count)) + ">" + escaped(name) + " (" + std::to_string(count) +
                ")</span>";
    }
    // With 7 places, 5 are listed and the text ends in "and 2 more"; with exactly 5 nothing is
    // added.
    if (failure.places.size() > PlacesShown)
        html += " and " + std::to_string(failure.places.size() - PlacesShown) + " more";
    return html;
}

std::string failuresSection(const std::vector<FailurePlaces>& failures)
{
    std::string html = "<section class=\"failures\"><h2>Commonest failures</h2>\n";
    // Returns before front() is called below, which an empty list does not allow.
    if (failures.empty())
        return html + "<p>No run failed.</p></section>\n";
    html += "<table><tr><th>status</th><th>failed runs</th><th></th><th>where (station port)</th></tr>\n";
    // The first failure sets the scale of the bars, so the list must come with the largest count
    // first; a larger one further down would be drawn past its svg's width. It is also the divisor
    // and must not be zero. With 12 runs in front, a status with 3 gets a bar of 160 * 3 / 12 =
    // 40. FailureBarWidth is a double, so the division keeps its fraction.
    const int most = failures.front().runs;
    for (const FailurePlaces& failure : failures)
        html += "<tr class=\"failure\"" + attribute("data-status", escaped(failure.status)) +
                attribute("data-runs", std::to_string(failure.runs)) + "><td>" + escaped(failure.status) + "</td><td>" +
                std::to_string(failure.runs) + "</td><td><svg width=\"" + fixed(FailureBarWidth, 0) +
                "\" height=\"14\">" + rect(0, 1, FailureBarWidth * failure.runs / most, 12, Failed.fill) +
                "</svg></td><td>" + placesText(failure) + "</td></tr>\n";
    return html + "</table></section>\n";
}

// What the page's runs are: "Runs of station st2", "Runs of line L1", or "Runs".
std::string pageTitle(const ReportCharts& charts)
{
    // A single station is the narrower description, so it wins even where the line is known too.
    // The names are escaped here because pageStart inserts the title as it is.
    if (charts.stations.size() == 1)
        return "Runs of station " + escaped(charts.stations.front().group);
    if (charts.line)
        return "Runs of line " + escaped(*charts.line);
    return "Runs";
}

std::string tableSection(const Report& report, const std::string& groupName)
{
    return "<section class=\"table\"><h2>The report by " + groupName + "</h2>\n" +
           htmlTable(reportRows(report, groupName), "group", "total") + "</section>\n";
}

}  // namespace

// The first row becomes the header, so there must be at least one. Every cell is escaped here:
// callers pass plain text, since text escaped before would show its entities.
std::string htmlTable(const std::vector<std::vector<std::string>>& rows, const char* rowClass, const char* lastRowClass)
{
    std::string html = "<table>\n<tr>";
    for (const std::string& cell : rows.front())
        html += "<th>" + escaped(cell) + "</th>";
    html += "</tr>\n";
    for (std::size_t row = 1; row < rows.size(); ++row) {
        // Only the last row gets lastRowClass, which fits rows that end in a total, as those of
        // reportRows do. With a header and one more row, that one row is the last.
        html += std::string("<tr class=\"") + (row + 1 == rows.size() ? lastRowClass : rowClass) + "\">";
        for (const std::string& cell : rows[row])
            html += "<td>" + escaped(cell) + "</td>";
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// Leaves body open; the caller appends the content and closes body and html. The title must be
// escaped already, while the range is plain text and is escaped here, once for the title element
// and once for the heading. The content policy forbids loading anything and allows inline styles,
// which the style element and the patterns' style attribute need.
std::string pageStart(const std::string& title, const std::string& range)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" + title + ": " + escaped(range) + "</title>\n<style>" + Style +
           "</style></head>\n<body>\n" + Patterns + "<h1>" + title +
           "</h1>\n<p class=\"range\">" + escaped(range) + "</p>\n";
}

std::string reportHtml(const ReportCharts& charts, Grouping grouping, const std::string& groupName,
                       const std::string& range)
{
    std::string html = pageStart(pageTitle(charts), range);
    const GroupFigures& total = charts.table.total;
    // The table is still shown, so a range without runs keeps the same closing section as the
    // others. The charts are not called at all and need not cope with a report of no runs.
    if (!total.runs)
        return html + "<p class=\"empty\">No runs in this range.</p>\n" + tableSection(charts.table, groupName) +
               "</body></html>\n";
    html += totalsSection(total) + timeChart(charts.times) +
            groupsChart(charts.stations, "station", "Runs and yield per station, the worst yield first", StationRowsAtMost);
    // The ports get a chart of their own only when the report is grouped by port; the stations'
    // chart is on every page that has runs.
    if (grouping == Grouping::Port)
        html += groupsChart(charts.ports, "port", "Runs and yield per port, the worst yield first", PortRowsAtMost);
    html += failuresSection(charts.failures);
    // Without bins there are no times to draw, and the section is left out instead of showing
    // empty axes.
    if (!charts.seconds.bins.empty())
        html += secondsChart(charts.seconds, charts.ports, total.medianSeconds);
    return html + tableSection(charts.table, groupName) + "</body></html>\n";
}
