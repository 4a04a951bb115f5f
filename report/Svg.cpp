/*
 * Builds the charts' SVG and HTML as plain strings, which the callers join in the order they are
 * to be painted. Only escaped() makes a text fit for markup; the element functions insert what
 * they are given unchanged, so a station's text has to pass through it first. niceCeiling() and
 * countAxis() belong together: the first picks an axis's top, the second divides it into whole
 * steps.
 */
#include "report/Svg.h"

#include "report/ReportText.h"
#include "runs/ShownText.h"

#include <algorithm>
#include <cstdio>

// printable() runs first, so the entities added here are not altered by it. Both kinds of quotes
// are replaced, which lets the result stand in an attribute as well as between tags.
std::string escaped(std::string_view text)
{
    std::string html;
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

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + "\"";
}

std::string rect(double x, double y, double width, double height, const char* fill)
{
    // SVG does not allow negative sizes, and a caller that subtracts a gap from a narrow slot can
    // arrive at one; it is drawn with width 0.
    return "<rect x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" width=\"" + fixed(std::max(width, 0.0), 1) +
           "\" height=\"" + fixed(std::max(height, 0.0), 1) + "\" fill=\"" + fill + "\" stroke=\"#222\" stroke-width=\"0.5\"/>";
}

std::string text(double x, double y, const std::string& html, const char* anchor)
{
    return "<text x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" text-anchor=\"" + anchor + "\">" + html + "</text>";
}

std::string line(double x1, double y1, double x2, double y2, const char* kind)
{
    return "<line class=\"" + std::string(kind) + "\" x1=\"" + fixed(x1, 1) + "\" y1=\"" + fixed(y1, 1) + "\" x2=\"" +
           fixed(x2, 1) + "\" y2=\"" + fixed(y2, 1) + "\"/>";
}

std::string legend(std::initializer_list<Series> series, double x)
{
    std::string svg;
    for (const Series& one : series) {
        svg += rect(x, 8, 14, 14, one.fill) + text(x + 19, 19, one.name);
        // `x` is the function's own copy and moves past the swatch and the name: "flashed" takes
        // 28 + 7 * 7 = 77 units.
        x += 28 + 7.0 * static_cast<double>(std::string_view(one.name).size());
    }
    return svg;
}

std::string svgOpen(double height, const std::string& label)
{
    return "<svg class=\"chart\" viewBox=\"0 0 " + fixed(ChartWidth, 0) + " " + fixed(height, 0) +
           "\" role=\"img\" aria-label=\"" + label + "\">";
}

// Tries 1, 2, 5, 10, 20, 50 and so on: 7 gives 10, 13 gives 20, 21 gives 50. Zero gives 1, so
// callers can divide by the result.
int niceCeiling(int value)
{
    for (int power = 1;; power *= 10)
        for (const int step : {1, 2, 5})
            if (step * power >= value)
                return step * power;
}

// `highest` must come from niceCeiling(), or the labels' integer division would round. 10 and 50
// split into five steps of 2 and 10; 20 into four of 5, as fifths of 2 would not be whole; 1 and 2
// into single runs.
std::string countAxis(double top, double bottom, int highest)
{
    int steps = 5;
    if (highest < steps)
        steps = highest;
    else if (std::to_string(highest).front() == '2')
        steps = 4;
    std::string svg;
    for (int step = 0; step <= steps; ++step) {
        const double y = bottom - (bottom - top) * step / steps;
        svg += line(PlotLeft, y, PlotRight, y, step ? "grid" : "axis");
        svg += text(PlotLeft - 6, y + 4, std::to_string(highest * step / steps), "end");
    }
    return svg;
}

std::string figureData(const GroupFigures& figures)
{
    std::string data = attribute("data-group", escaped(figures.group)) + attribute("data-runs", std::to_string(figures.runs)) +
                       attribute("data-flashed", std::to_string(figures.flashed)) +
                       attribute("data-failed", std::to_string(figures.failed)) +
                       attribute("data-cancelled", std::to_string(figures.cancelled));
    // A group without a yield carries no attribute at all, which keeps it apart from a yield of 0.
    if (figures.yield)
        data += attribute("data-yield", shortestText(*figures.yield));
    if (figures.medianSeconds)
        data += attribute("data-median-seconds", shortestText(*figures.medianSeconds));
    return data;
}

std::string figuresTitle(const GroupFigures& figures)
{
    std::string title = escaped(figures.group) + ": " + std::to_string(figures.runs) + " runs, " +
                        std::to_string(figures.flashed) + " flashed, " + std::to_string(figures.failed) + " failed, " +
                        std::to_string(figures.cancelled) + " cancelled";
    if (figures.yield)
        title += ", yield " + yieldText(figures.yield);
    return "<title>" + title + "</title>";
}
