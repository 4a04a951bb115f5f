/*
 * Writes a report, or the list of withdrawn runs, as an aligned table, as JSON or as CSV. Table
 * and CSV share one path: rowsOf or withdrawnRows builds rows of cells, and a function passed
 * along makes the stations' texts fit the target before alignedColumns or csvText joins the cells.
 * JSON takes a path of its own from the figures, so its numbers are not rounded by the cell
 * formats. reportRows gives the same rows to other writers with the texts unchanged.
 */
#include "report/ReportText.h"

#include "runs/Columns.h"
#include "runs/JsonLine.h"
#include "runs/RunResult.h"
#include "runs/ShownText.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// The order must match that of cells, which puts the group's name in front: nine names here, ten
// cells there. A figure added to one has to go into the other at the same place.
const std::vector<std::string> FigureNames{"runs",       "flashed",   "failed", "cancelled",
                                           "re-flashes", "unscanned", "yield",  "median seconds",
                                           "commonest failures"};

// The format must take exactly one double. snprintf cuts a longer result to fit the buffer and
// still ends it with a zero.
std::string formatted(const char* format, double number)
{
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// "BootError4 (3), Error No Header (1)"
std::string failuresText(const GroupFigures& figures)
{
    std::string text;
    for (const auto& [status, count] : figures.commonestFailures)
        text += (text.empty() ? "" : ", ") + status + " (" + std::to_string(count) + ")";
    return text;
}

enum class Yield { Percent, Fraction };  // "83.3 %" for people, 0.8333 for a spreadsheet

// How a text the stations wrote (a group's name, the failures) goes into a cell.
using Shown = std::string (*)(std::string_view);

// The cells of a row in the order of FigureNames, after the group's name.
std::vector<std::string> cells(const GroupFigures& figures, Yield yield, Shown shown)
{
    // Only the group and the failures hold text from the stations and go through `shown`; the rest
    // is made of numbers here. A yield of 5 in 6 becomes "83.3 %" or "0.8333". Without a yield
    // either form leaves the cell empty, as a zero would claim that every run failed.
    return {shown(figures.group),
            std::to_string(figures.runs),
            std::to_string(figures.flashed),
            std::to_string(figures.failed),
            std::to_string(figures.cancelled),
            std::to_string(figures.reflashes),
            std::to_string(figures.unscanned),
            yield == Yield::Percent ? yieldText(figures.yield)
            : figures.yield         ? formatted("%.4f", *figures.yield)
                                    : "",
            secondsText(figures.medianSeconds),
            shown(failuresText(figures))};
}

// The group's name is the key of the first member, so a report by station has "station" there.
// ordered_json keeps the members in the order they are written.
nlohmann::ordered_json figuresJson(const GroupFigures& figures, const std::string& groupName)
{
    // Made an array explicitly, so that a group without failures gets [] and not null.
    nlohmann::ordered_json failures = nlohmann::ordered_json::array();
    for (const auto& [status, count] : figures.commonestFailures)
        failures.push_back({{"status", status}, {"runs", count}});
    // A figure that does not exist is null, which a reader can tell from a measured 0.
    const auto orNull = [](std::optional<double> number) {
        return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
    };
    return {{groupName, figures.group},         {"runs", figures.runs},
            {"flashed", figures.flashed},       {"failed", figures.failed},
            {"cancelled", figures.cancelled},   {"reflashes", figures.reflashes},
            {"unscanned", figures.unscanned},   {"yield", orNull(figures.yield)},
            {"median_seconds", orNull(figures.medianSeconds)}, {"commonest_failures", failures}};
}

// Quotes a field only where a comma, a quote or a line break would otherwise split it or end it
// early. Quotes inside are doubled: a "b", c becomes "a ""b"", c".
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A header, a row per group, the total.
std::vector<std::vector<std::string>> rowsOf(const Report& report, const std::string& groupName, Yield yield,
                                             Shown shown)
{
    // The group's name heads the first column, followed by FigureNames. The total is always the
    // last row, which htmlTable relies on to mark it, so even a report without groups has two
    // rows.
    std::vector<std::vector<std::string>> rows{{groupName}};
    rows[0].insert(rows[0].end(), FigureNames.begin(), FigureNames.end());
    for (const GroupFigures& figures : report.groups)
        rows.push_back(cells(figures, yield, shown));
    rows.push_back(cells(report.total, yield, shown));
    return rows;
}

// For a writer that does its own escaping, as htmlTable does.
std::string asStored(std::string_view text)
{
    return std::string(text);
}

// In the order in which withdrawnRows fills its cells.
const std::vector<std::string> WithdrawnColumns{"station", "port", "adapter", "time", "release"};

// A header and a row per run; a missing port or serial number is "-".
std::vector<std::vector<std::string>> withdrawnRows(std::span<const WithdrawnRun> runs, Shown shown)
{
    std::vector<std::vector<std::string>> rows{WithdrawnColumns};
    for (const WithdrawnRun& run : runs)
        rows.push_back({shown(run.station), shown(run.port.value_or("-")), shown(run.adapter.value_or("-")),
                        isoTime(run.time), shown(run.release)});
    return rows;
}

}  // namespace

// Spreadsheet programs take a cell that begins with one of these characters as a formula; the
// apostrophe in front makes it text. "=1+1" becomes "'=1+1", while "a=1" stays as it is, since
// only the first character counts. CSV quotes would not prevent this, because they are removed
// before the cell is read.
std::string spreadsheetText(std::string_view text)
{
    constexpr std::string_view FormulaStarts = "=+-@\t\r";
    const bool formula = !text.empty() && FormulaStarts.find(text.front()) != std::string_view::npos;
    return (formula ? "'" : "") + std::string(text);
}

// Each row ends in CR LF, the last one too. It only quotes; cells that could be read as formulas
// must have gone through spreadsheetText before.
std::string csvText(const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            text += (column ? "," : "") + csvField(row[column]);
        text += "\r\n";
    }
    return text;
}


// Takes a fraction, not a percentage: 0.8333 gives "83.3 %". No yield gives an empty text, which
// the caller may replace.
std::string yieldText(std::optional<double> yield)
{
    return yield ? formatted("%.1f %%", *yield * 100) : "";
}

// Always three decimals, so 12.5 gives "12.500" and the figures line up in a column.
std::string secondsText(std::optional<double> seconds)
{
    return seconds ? formatted("%.3f", *seconds) : "";
}

std::vector<std::vector<std::string>> reportRows(const Report& report, const std::string& groupName)
{
    return rowsOf(report, groupName, Yield::Percent, asStored);
}

std::string reportTable(const Report& report, const std::string& groupName)
{
    return alignedColumns(rowsOf(report, groupName, Yield::Percent, printable));
}

std::string reportJson(const Report& report, const std::string& groupName)
{
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const GroupFigures& figures : report.groups)
        groups.push_back(figuresJson(figures, groupName));
    nlohmann::ordered_json total = figuresJson(report.total, groupName);
    // The total belongs to no group, so the member figuresJson wrote under the group's name is
    // removed again.
    total.erase(groupName);
    return jsonLine({{"by", groupName}, {"groups", groups}, {"total", total}}) + "\n";
}

std::string reportCsv(const Report& report, const std::string& groupName)
{
    // The yield is a plain fraction here, so that a spreadsheet can calculate with the column.
    return csvText(rowsOf(report, groupName, Yield::Fraction, spreadsheetText));
}

std::string withdrawnTable(std::span<const WithdrawnRun> runs)
{
    return alignedColumns(withdrawnRows(runs, printable));
}

// Carries the line and the digest too, which the table and the CSV leave out. Without runs
// "withdrawn" is an empty array.
std::string withdrawnJson(std::span<const WithdrawnRun> runs)
{
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    for (const WithdrawnRun& run : runs)
        listed.push_back({{"station", run.station},
                          {"port", orNull(run.port)},
                          {"adapter", orNull(run.adapter)},
                          {"time", isoTime(run.time)},
                          {"line", orNull(run.line)},
                          {"release", run.release},
                          {"sha256", run.sha256}});
    return jsonLine({{"withdrawn", listed}}) + "\n";
}

std::string withdrawnCsv(std::span<const WithdrawnRun> runs)
{
    return csvText(withdrawnRows(runs, spreadsheetText));
}
