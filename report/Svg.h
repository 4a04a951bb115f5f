// What every chart of the report's page is drawn with: its units, its series, and the
// few SVG and HTML elements, each written in one place.
#pragma once

#include "report/Report.h"

#include <initializer_list>
#include <string>
#include <string_view>

// Charts are drawn in these units and scaled to the page's width: 900 fills a 1280-pixel
// screen's column and shrinks to A4's.
constexpr double ChartWidth = 900;
constexpr double PlotLeft = 56;
constexpr double PlotRight = ChartWidth - 56;
constexpr double LegendHeight = 30;
constexpr double AxisHeight = 44;
constexpr double PlotHeight = 220;  // of the charts over time and over seconds
// An axis label's width at most per character, in the charts' units: the page's 12-unit
// sans-serif font is narrower.
constexpr double LabelCharacterWidth = 7.5;

// A series' fill, and its swatch's name in the legend: solid, hatched or dotted, so that
// a grey print still tells them apart.
struct Series {
    const char* fill;
    const char* name;
};
constexpr Series Flashed{"#2e6b34", "flashed"};
constexpr Series Failed{"url(#failed)", "failed"};
constexpr Series Cancelled{"url(#cancelled)", "cancelled"};

// A text of the stations' as HTML text or an attribute's value: no control character, no markup.
std::string escaped(std::string_view text);
std::string fixed(double value, int decimals);
std::string attribute(const char* name, const std::string& value);
std::string rect(double x, double y, double width, double height, const char* fill);
std::string text(double x, double y, const std::string& html, const char* anchor = "start");
std::string line(double x1, double y1, double x2, double y2, const char* kind);
std::string legend(std::initializer_list<Series> series, double x);
std::string svgOpen(double height, const std::string& label);
// 1, 2 or 5 times a power of ten, at least `value`: an axis's top.
int niceCeiling(int value);
// The counts' axis at the left of a plot, with its grid: whole steps of 1, 2 or 5 times a power of ten.
std::string countAxis(double top, double bottom, int highest);
// What a group's element carries: its figures, as the text report has them.
std::string figureData(const GroupFigures& figures);
std::string figuresTitle(const GroupFigures& figures);
