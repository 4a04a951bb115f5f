/*
 * Puts lists of runs and serials into their output forms. For text, CSV and HTML, runRows builds
 * the same cells once per call, and the caller passes the function that treats stored text for its
 * form. JSON bypasses those cells and takes the record's own fields, so it keeps whole digests and
 * separate values where the tables join and shorten them.
 */
#include "report/ModuleReport.h"

#include "report/Report.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "report/Svg.h"
#include "runs/Columns.h"
#include "runs/JsonLine.h"
#include "runs/RunResult.h"
#include "runs/ShownText.h"

namespace {

using Shown = std::string (*)(std::string_view);

// Has the signature of Shown so that the HTML form can hand htmlTable its cells unchanged.
std::string asStored(std::string_view text)
{
    return std::string(text);
}

// "flashed", "flashed (re-flash)", "failed (BootError4)".
std::string resultText(const RunRecord& run)
{
    // Only a failed run has its cause looked up. One that failed with BootError4 while flashing
    // again reads "failed (BootError4, re-flash)"; one with no cause on record reads "failed (-)".
    std::string notes = run.result == "failed" ? failureCause(run) : "";
    if (run.reflash)
        notes += notes.empty() ? "re-flash" : ", re-flash";
    return notes.empty() ? run.result : run.result + " (" + notes + ")";
}

// A header and a row per run; a missing port or release is "-".
std::vector<std::vector<std::string>> runRows(std::span<const RunRecord> runs, Shown shown)
{
    std::vector<std::vector<std::string>> rows{{"time", "station", "port", "image", "release", "result", "seconds"}};
    // The cells must keep the header's order. Text from the record goes through `shown` after it
    // is joined into a name, while the "-" of a missing port or release does not, so it is the
    // same in each form.
    for (const RunRecord& run : runs)
        rows.push_back({isoTime(run.time), shown(run.station), run.port ? shown(*run.port) : "-",
                        shown(imageName(run.imagePath, run.imageSha256)),
                        run.release ? shown(releaseName(run.line, run.release, run.imagePath)) : "-",
                        shown(resultText(run)), secondsText(run.seconds)});
    return rows;
}

}  // namespace

std::string moduleRunsTable(std::span<const RunRecord> runs)
{
    return alignedColumns(runRows(runs, printable));
}

std::string moduleRunsJson(const std::string& module, std::span<const RunRecord> runs)
{
    // Starts as an array, so a module without runs gives [] and not null; the ordered type keeps
    // the keys as written here.
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    for (const RunRecord& run : runs)
        listed.push_back({{"id", run.id},
                          {"time", isoTime(run.time)},
                          {"station", run.station},
                          {"line", orNull(run.line)},
                          {"port", orNull(run.port)},
                          {"adapter", run.adapterSerial},
                          {"image", {{"path", run.imagePath}, {"sha256", run.imageSha256}}},
                          {"release", orNull(run.release)},
                          {"unreleased", run.unreleased},
                          {"scan", orNull(run.scan)},
                          {"reflash", run.reflash},
                          {"result", run.result},
                          {"ended", orNull(run.ended)},
                          {"status", orNull(run.status)},
                          {"seconds", run.seconds}});
    return jsonLine({{"module", module}, {"runs", listed}}) + "\n";
}

std::string moduleRunsCsv(std::span<const RunRecord> runs)
{
    return csvText(runRows(runs, spreadsheetText));
}

std::string moduleRunsHtml(const std::string& module, std::span<const RunRecord> runs, const std::string& range)
{
    std::string html = pageStart("Runs of module " + escaped(module), range);
    // The table still follows, with its header alone.
    if (runs.empty())
        html += "<p class=\"empty\">No runs of this module in this range.</p>\n";
    return html + "<section class=\"table\">\n" + htmlTable(runRows(runs, asStored), "run", "run") +
           "</section>\n</body></html>\n";
}

std::string unflashedTable(const std::vector<std::string>& serials)
{
    std::string text;
    // No header here: without serials the text is empty.
    for (const std::string& serial : serials)
        text += printable(serial) + "\n";
    return text;
}

std::string unflashedJson(const std::vector<std::string>& serials, const std::optional<std::string>& image)
{
    return jsonLine({{"image", orNull(image)}, {"unflashed", serials}}) + "\n";
}

std::string unflashedCsv(const std::vector<std::string>& serials)
{
    // The header row stands even when no serial follows.
    std::vector<std::vector<std::string>> rows{{"module"}};
    for (const std::string& serial : serials)
        rows.push_back({spreadsheetText(serial)});
    return csvText(rows);
}
