// The report's page: its charts' figures are the text report's for the same runs (read
// back from the elements' data attributes, not from pixels), an empty range says so,
// and no text of the stations becomes markup.
#include "report/Report.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

constexpr std::int64_t Hour = std::int64_t{3600} * 1000;
constexpr std::int64_t ShiftStart = 1797033600000;  // 2026-12-12 00:00Z

// One row of a test's input. A null port or status leaves that field of the record unset, for runs
// that have none.
struct Run {
    const char* station;
    const char* port;
    int hour;  // after the shift's start
    const char* result;
    const char* status;
    double seconds;
};

std::vector<RunRecord> recordsOf(const std::vector<Run>& runs)
{
    std::vector<RunRecord> records;
    for (const Run& run : runs) {
        RunRecord record;
        // Counting up from 100000000000 keeps the id's last group at twelve digits.
        record.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + records.size());
        // The index adds a second for each run, so the runs of a set have different times while
        // each stays in its row's hour: the third run, at hour 4, is at 4 h 0 min 2 s after the
        // start.
        record.time = ShiftStart + run.hour * Hour + static_cast<std::int64_t>(records.size()) * 1000;
        record.station = run.station;
        if (run.port)
            record.port = run.port;
        record.result = run.result;
        if (run.status)
            record.status = run.status;
        record.seconds = run.seconds;
        record.imageSha256 = std::string(64, 'a');
        record.imagePath = "T728K_01.ccy";
        records.push_back(record);
    }
    return records;
}

std::string unescaped(std::string text)
{
    // &amp; must come last: "&amp;lt;" stands for the text "&lt;", and undoing &amp; first would
    // turn it into "<". The search goes on behind the character just put in, so "&amp;amp;"
    // becomes "&amp;" and not "&".
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                            std::pair{"&#39;", "'"}, std::pair{"&amp;", "&"}})
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string_view(entity).size(), character);
    return text;
}

using Attributes = std::map<std::string, std::string>;

// The data attributes of each element of the class, in the page's order.
std::vector<Attributes> elementsOf(const std::string& html, const std::string& kind)
{
    // A value ends at the first double quote, so this relies on the page writing quotes inside
    // values as entities.
    static const std::regex Data(R"re((data-[a-z-]+)="([^"]*)")re");
    // The class must be the element's first attribute and match in full: "time" does not find the
    // class "time-label". The attributes end at the first ">", so a raw one inside a value would
    // cut them short.
    const std::regex element("<[a-z]+ class=\"" + kind + "\"([^>]*)>");
    std::vector<Attributes> found;
    for (auto match = std::sregex_iterator(html.begin(), html.end(), element); match != std::sregex_iterator(); ++match) {
        // A copy with a name, because the inner iterator keeps pointing into the string it
        // searches.
        const std::string attributes = (*match)[1];
        Attributes data;
        for (auto one = std::sregex_iterator(attributes.begin(), attributes.end(), Data); one != std::sregex_iterator(); ++one)
            data[(*one)[1]] = unescaped((*one)[2]);
        found.push_back(data);
    }
    return found;
}

// A group's figures as the text report's JSON has them, keyed by the page's attribute names.
Attributes figuresOf(const nlohmann::json& group, const std::string& groupName)
{
    // The keys are the page's attribute names, so a group and an element compare as whole maps: an
    // attribute too many or too few is a difference as well.
    Attributes figures{{"data-group", group.value(groupName, std::string("total"))},
                       {"data-runs", std::to_string(group["runs"].get<int>())},
                       {"data-flashed", std::to_string(group["flashed"].get<int>())},
                       {"data-failed", std::to_string(group["failed"].get<int>())},
                       {"data-cancelled", std::to_string(group["cancelled"].get<int>())}};
    // A group without a yield gets no key at all, which demands that the page leave the attribute
    // out rather than write 0 or an empty text.
    if (!group["yield"].is_null())
        figures["data-yield"] = nlohmann::json(group["yield"].get<double>()).dump();
    if (!group["median_seconds"].is_null())
        figures["data-median-seconds"] = nlohmann::json(group["median_seconds"].get<double>()).dump();
    return figures;
}

// The text report's groups as the page should carry them.
std::vector<Attributes> textReportGroups(const std::vector<RunRecord>& records, Grouping grouping, const std::string& name)
{
    // The expected figures come through the text report's own JSON, not from numbers written in
    // the tests, so the two reports are held to each other.
    const auto json = nlohmann::json::parse(reportJson(makeReport(records, grouping), name));
    std::vector<Attributes> groups;
    for (const auto& group : json["groups"])
        groups.push_back(figuresOf(group, name));
    return groups;
}

// The page's numbers in the text report's form: the shortest text of the same double.
std::vector<Attributes> asJsonNumbers(std::vector<Attributes> elements)
{
    // A page's "1" and the JSON's "1.0" both end as "1.0", while different doubles stay different.
    // An absent attribute is skipped, since element[name] would otherwise add it.
    for (Attributes& element : elements)
        for (const char* name : {"data-yield", "data-median-seconds"})
            if (element.contains(name))
                element[name] = nlohmann::json(std::stod(element[name])).dump();
    return elements;
}

std::vector<Attributes> sortedByGroup(std::vector<Attributes> elements)
{
    // For comparing groups whatever their order; the order itself is checked separately, by yield.
    std::ranges::sort(elements, {}, [](const Attributes& element) { return element.at("data-group"); });
    return elements;
}

std::string pageOf(const std::vector<RunRecord>& records, Grouping grouping, const std::string& groupName)
{
    // Without a bin as third argument, makeReportCharts chooses the time bins by the range. A test
    // that wants a certain bin calls it directly.
    return reportHtml(makeReportCharts(records, grouping), grouping, groupName, "all runs, from runs.jsonl");
}

struct RecordSet {
    const char* given;
    std::vector<Run> runs;
};

// Each set goes through every ReportPage test. Between them they hold a run without port and
// status, hours without runs, groups without a yield or median, and names and statuses with
// characters that HTML reserves. The second set has runs in hours 0, 1, 4, 9 and 30, so its chart
// needs 31 bins, 26 of them empty.
const RecordSet RecordSets[] = {
    {"two stations of several ports with failures and a cancelled run",
     {{"left", "1-1", 0, "flashed", "Memory Flashed", 10.5},
      {"left", "1-1", 0, "failed", "BootError4", 3.0},
      {"left", "1-2", 0, "flashed", "Memory Flashed", 14.0},
      {"left", "1-2", 0, "failed", "BootError4", 2.0},
      {"left", "1-2", 0, "failed", "Error No Header", 0.1},
      {"right", "1-1", 0, "cancelled", "Status Ok", 1.0},
      {"right", "1-1", 0, "flashed", "Memory Flashed", 10.0},
      {"right", nullptr, 0, "failed", nullptr, 0.0},
      {"right", "1-3", 0, "flashed", "Memory Flashed", 11.0}}},
    {"runs spread over hours with gaps between them",
     {{"left", "1-1", 0, "flashed", "Memory Flashed", 10.5},
      {"left", "1-1", 1, "failed", "BootError3", 1.0},
      {"left", "1-2", 4, "flashed", "Memory Flashed", 10.2},
      {"right", "1-1", 4, "cancelled", nullptr, 0.5},
      {"right", "1-1", 9, "flashed", "Memory Flashed", 25.0},
      {"right", "1-2", 30, "failed", "Error On Verify Comp", 9.0}}},
    {"only cancelled runs, without a yield or a time to flash",
     {{"left", "1-1", 2, "cancelled", "Status Ok", 1.0}, {"right", "1-1", 3, "cancelled", nullptr, 2.0}}},
    {"a station whose name holds the page's own characters",
     {{"A&B \"line\" <2>", "1-1", 0, "flashed", "Memory Flashed", 10.0},
      {"A&B \"line\" <2>", "1-1", 0, "failed", "It's <b>bad</b>", 1.0}}},
};

class ReportPage : public ::testing::TestWithParam<RecordSet> {
protected:
    // Declared before the page, which is initialised from it.
    const std::vector<RunRecord> records = recordsOf(GetParam().runs);
    const std::string page = pageOf(records, Grouping::Port, "port");
};

TEST_P(ReportPage, ChartsEveryStationAndPortWithTheTextReportsFiguresTheWorstYieldFirst)
{
    // One word serves as the element's class on the page and as the group's key in the JSON.
    for (const auto& [grouping, kind] : {std::pair{Grouping::Station, "station"}, std::pair{Grouping::Port, "port"}}) {
        const auto charted = asJsonNumbers(elementsOf(page, kind));
        EXPECT_EQ(sortedByGroup(charted), sortedByGroup(textReportGroups(records, grouping, kind))) << kind;
        std::vector<double> yields;
        yields.reserve(charted.size());
        // A group without a yield counts as 2.0, above the 1.0 of a group without failures, so it
        // has to stand after all that have one.
        for (const Attributes& group : charted)
            yields.push_back(group.contains("data-yield") ? std::stod(group.at("data-yield")) : 2.0);
        EXPECT_TRUE(std::ranges::is_sorted(yields)) << kind << ": not the worst yield first";
    }
}

TEST_P(ReportPage, ChartsEveryHourFromTheFirstRunsToTheLastsThoseWithoutRunsAsEmpty)
{
    const auto charted = asJsonNumbers(elementsOf(page, "time"));
    std::vector<Attributes> withRuns;
    // Compared without sorting, so the bins must also stand in the text report's order.
    std::ranges::copy_if(charted, std::back_inserter(withRuns), [](const Attributes& hour) { return hour.at("data-runs") != "0"; });
    EXPECT_EQ(withRuns, textReportGroups(records, Grouping::Hour, "hour"));

    // Both ends count: runs at hours 2 and 3 give 3 - 2 + 1 = 2 bins.
    const auto [first, last] = std::ranges::minmax(GetParam().runs, {}, &Run::hour);
    EXPECT_EQ(charted.size(), static_cast<std::size_t>(last.hour - first.hour + 1));
    for (const Attributes& hour : charted) {
        if (hour.at("data-runs") == "0") {
            // The whole map is compared, so an empty bin may carry neither a yield nor a median.
            // Its name is taken from the bin itself; only the figures are checked here.
            EXPECT_EQ(hour, (Attributes{{"data-group", hour.at("data-group")}, {"data-runs", "0"}, {"data-flashed", "0"},
                                        {"data-failed", "0"}, {"data-cancelled", "0"}}));
        }
    }
}

TEST_P(ReportPage, ShowsTheTextReportsTableAndTotals)
{
    // Matches only cells without attributes or inner tags.
    static const std::regex Cell("<t[dh]>([^<]*)</t[dh]>");
    const auto tableAt = page.find("<section class=\"table\">");
    ASSERT_NE(tableAt, std::string::npos);
    // Searched from the table's section to the page's end, so any plain cell placed after the
    // table would be counted with it.
    const std::string table = page.substr(tableAt);
    std::vector<std::string> cells;
    for (auto match = std::sregex_iterator(table.begin(), table.end(), Cell); match != std::sregex_iterator(); ++match)
        cells.push_back(unescaped((*match)[1]));
    std::vector<std::string> expected;
    // The heading row is among the rows, as its th cells are among the page's cells, and the total
    // row is the last.
    const auto rows = reportRows(makeReport(records, Grouping::Port), "port");
    for (const auto& row : rows)
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(cells, expected);

    // The totals' tiles: runs, flashed, failed, cancelled, yield, median seconds as in the total row.
    static const std::regex Tile(R"re(data-figure="([^"]+)"><span class="value">([^<]*)<)re");
    // A tile shows an en dash where the total row has an empty cell, as for the yield of a set
    // with only cancelled runs.
    std::vector<std::string> tiles;
    for (auto match = std::sregex_iterator(page.begin(), page.end(), Tile); match != std::sregex_iterator(); ++match)
        tiles.push_back((*match)[2] == "\u2013" ? "" : std::string((*match)[2]));
    // The total row's first and last cells have no tile.
    EXPECT_EQ(tiles, std::vector<std::string>(rows.back().begin() + 1, rows.back().end() - 1));
}

TEST_P(ReportPage, ListsEachFailureStatusWithItsCountAndItsPlacesAndBinsEveryFlashedRun)
{
    // Statuses of flashed and cancelled runs are groups of the text report too, so only those with
    // failures are kept. A failed run without a status must appear under the same name in both.
    std::map<std::string, std::string> failed;
    for (const Attributes& status : textReportGroups(records, Grouping::Status, "status"))
        if (status.at("data-failed") != "0")
            failed[status.at("data-group")] = status.at("data-failed");
    std::map<std::string, std::string> listed;
    for (const Attributes& failure : elementsOf(page, "failure"))
        listed[failure.at("data-status")] = failure.at("data-runs");
    EXPECT_EQ(listed, failed);

    // The sum runs over the places of all statuses, so each failed run must be placed exactly
    // once. The first set has 4 failed and 4 flashed runs, which gives 4 placed and 4 binned.
    int placed = 0;
    for (const Attributes& place : elementsOf(page, "place"))
        placed += std::stoi(place.at("data-runs"));
    int binned = 0;
    for (const Attributes& bin : elementsOf(page, "bin"))
        binned += std::stoi(bin.at("data-runs"));
    // The total does not depend on the grouping; any would do here.
    const GroupFigures total = makeReport(records, Grouping::Station).total;
    EXPECT_EQ(placed, total.failed);
    EXPECT_EQ(binned, total.flashed);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportPage, ::testing::ValuesIn(RecordSets), RowName());

// ---- The chart over time at any range ------------------------------------------------

// Six stations' runs spread evenly over `days` from 2026-03-02 00:00Z, every fifth day
// without runs; a port of the second station fails often.
std::vector<RunRecord> spreadRuns(int days, int runs)
{
    constexpr std::int64_t Start = 1772409600000;
    constexpr std::int64_t Day = 24 * Hour;
    std::vector<RunRecord> records;
    for (int run = 0; run < runs; ++run) {
        // Multiplied before dividing, in 64 bits, so the runs stay evenly spread: 6000 runs over
        // 60 days lie 864 s apart. The last one falls just before the end of the last day.
        const std::int64_t time = Start + days * Day * run / runs;
        // Counted in days since 1970. The start is day 20514, which leaves 4, so the first day
        // without runs is the fifth, then the tenth and so on; a range of two days has none.
        if (time / Day % 5 == 3)
            continue;
        RunRecord record;
        record.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + run);
        record.time = time;
        // Six runs in a row go to the six stations, and the port changes after each six, so all 24
        // pairs of station and port take turns.
        record.station = "line-" + std::to_string(run % 6);
        record.port = "1-" + std::to_string(run / 6 % 4);
        const bool fails = run % 6 == 1 && record.port == "1-2" && run % 3 == 0;
        record.result = fails ? "failed" : run % 50 == 7 ? "cancelled" : "flashed";
        record.status = fails ? "BootError4" : "Memory Flashed";
        // From 10.0 to 10.6 s in steps of 0.1.
        record.seconds = 10 + run % 7 / 10.0;
        record.imageSha256 = std::string(64, 'a');
        record.imagePath = "T728K_01.ccy";
        records.push_back(record);
    }
    return records;
}

struct TimeRange {
    const char* given;
    int days;
    Grouping bin;
    const char* heading;
};

// The range alone must lead to the bin: pageOf asks for none. Two days make 48 hours, and 300 days
// from a Monday make 43 weeks.
const TimeRange TimeRanges[] = {
    {"two days, by the hour", 2, Grouping::Hour, "Runs and yield per hour (UTC)"},
    {"sixty days, by the day", 60, Grouping::Day, "Runs and yield per day (UTC)"},
    {"three hundred days, by the week", 300, Grouping::Week, "Runs and yield per week (UTC, from Monday)"},
};

struct TimeLabelShown {
    double x;
    double y;
    std::string text;
};

std::vector<TimeLabelShown> timeLabelsOf(const std::string& html)
{
    // Expects x and y right behind the class, in this order; attributes after them are ignored.
    static const std::regex Label(R"re(<text class="time-label" x="([-0-9.]+)" y="([-0-9.]+)"[^>]*>([^<]*)</text>)re");
    std::vector<TimeLabelShown> labels;
    for (auto match = std::sregex_iterator(html.begin(), html.end(), Label); match != std::sregex_iterator(); ++match)
        labels.push_back({std::stod((*match)[1]), std::stod((*match)[2]), (*match)[3]});
    return labels;
}

class ReportPageOverTime : public ::testing::TestWithParam<TimeRange> {
protected:
    // 6000 is the number before spreadRuns drops those on the days without runs, so the tests take
    // their totals from the records.
    const std::vector<RunRecord> records = spreadRuns(GetParam().days, 6000);
    const std::string page = pageOf(records, Grouping::Station, "station");
};

TEST_P(ReportPageOverTime, ChartsEveryRunInBinsThatTheRangeChooses)
{
    EXPECT_NE(page.find("<h2>" + std::string(GetParam().heading) + "</h2>"), std::string::npos);
    EXPECT_EQ(page.find("not in this chart"), std::string::npos);
    const auto charted = elementsOf(page, "time");
    EXPECT_LE(charted.size(), static_cast<std::size_t>(DayBinsChosenAtMost));
    // A lower bound that holds even for weeks: 300 / 7 gives 42, 60 / 7 gives 8, and 2 / 7 gives
    // 0.
    EXPECT_GE(charted.size(), static_cast<std::size_t>(GetParam().days) / 7);
    const GroupFigures total = makeReport(records, Grouping::Station).total;
    std::map<std::string, int> sums;
    // Summed over all bins, so a run left out of the chart or counted in two bins shows. A bin
    // that lacks one of the figures makes at() throw.
    for (const Attributes& bin : charted)
        for (const char* figure : {"data-runs", "data-flashed", "data-failed", "data-cancelled"})
            sums[figure] += std::stoi(bin.at(figure));
    EXPECT_EQ(sums, (std::map<std::string, int>{{"data-runs", total.runs}, {"data-flashed", total.flashed},
                                                {"data-failed", total.failed}, {"data-cancelled", total.cancelled}}));

    // The bins with runs are the text report's by the same bin, the empty ones between them stay.
    std::vector<Attributes> withRuns;
    std::ranges::copy_if(asJsonNumbers(charted), std::back_inserter(withRuns),
                         [](const Attributes& bin) { return bin.at("data-runs") != "0"; });
    const char* name = GetParam().bin == Grouping::Hour ? "hour" : GetParam().bin == Grouping::Day ? "day" : "week";
    EXPECT_EQ(withRuns, textReportGroups(records, GetParam().bin, name));
    // Only this range has empty bins to find: from its first run to its last there are 48 days
    // with runs and 11 without. The two days have runs in every hour, and a week always holds days
    // with runs.
    if (GetParam().bin == Grouping::Day) {
        EXPECT_LT(withRuns.size(), charted.size()) << "the days without runs are charted too";
    }
}

TEST_P(ReportPageOverTime, LabelsTheTimeAxisWithRoomBetweenEachLabelAndTheNext)
{
    // The widest sans-serif digit of the page's 12-unit font is 0.64 of it.
    constexpr double WidestCharacter = 0.64 * 12;
    const auto labels = timeLabelsOf(page);
    // Labels at the same height form a row. The map sorts by y, which grows downwards in SVG, so
    // the first row is the upper one and the last the lower.
    std::map<double, std::vector<TimeLabelShown>> rows;
    for (const TimeLabelShown& label : labels)
        rows[label.y].push_back(label);
    ASSERT_EQ(rows.size(), 2u) << "the round times, and what they leave out";
    EXPECT_GE(rows.begin()->second.size(), 4u);
    for (const auto& [y, row] : rows) {
        for (std::size_t label = 1; label < row.size(); ++label) {
            const TimeLabelShown& left = row[label - 1];
            const TimeLabelShown& right = row[label];
            // Half of each label's width, as for labels centred on their x: two labels of five
            // characters need 5 * 7.68 = 38.4 units between their centres. Labels out of order
            // fail too, since their distance is negative.
            const double room = WidestCharacter * static_cast<double>(left.text.size() + right.text.size()) / 2;
            EXPECT_GE(right.x - left.x, room) << "\"" << left.text << "\" and \"" << right.text << "\" overlap";
        }
    }
    // The year once, where the second row begins (and where it changes, which none of these ranges does).
    const auto& context = rows.rbegin()->second;
    EXPECT_NE(context.front().text.find("2026"), std::string::npos) << context.front().text;
    for (std::size_t label = 1; label < context.size(); ++label)
        EXPECT_EQ(context[label].text.find("2026"), std::string::npos) << context[label].text;
}

INSTANTIATE_TEST_SUITE_P(Report, ReportPageOverTime, ::testing::ValuesIn(TimeRanges), RowName());

TEST(ReportPageCharts, ChartsTheBinAskedForAndMarksTheYieldOnlyWhereTheBarsHoldAMarker)
{
    // Sixteen days of 125 runs each, of which the fifth, tenth and fifteenth are dropped. The last
    // day has runs, so the chart reaches the sixteenth.
    const auto records = spreadRuns(16, 2000);
    const auto markers = [](const std::string& html) {
        // A marker is known by its radius alone, so any other circle of radius 3 on the page would
        // be counted too.
        static const std::regex Marker(R"re(<circle [^>]*r="3")re");
        return static_cast<std::size_t>(std::distance(std::sregex_iterator(html.begin(), html.end(), Marker), std::sregex_iterator()));
    };
    const std::string byDay = pageOf(records, Grouping::Station, "station");
    // The three days without runs are bins as well but have no yield to mark, which leaves 13 days
    // with one.
    EXPECT_EQ(elementsOf(byDay, "time").size(), 16u);
    EXPECT_GT(markers(byDay), 10u);
    // The third argument sets the bin and overrides the days that this range would get by itself.
    const std::string byHour =
        reportHtml(makeReportCharts(records, Grouping::Station, Grouping::Hour), Grouping::Station, "station", "all");
    EXPECT_EQ(elementsOf(byHour, "time").size(), 16u * 24) << "from the first run's hour to the last's";
    EXPECT_EQ(markers(byHour), 0u) << "the yield's line alone over bars narrower than a marker";
    // The line must stay when its markers go.
    EXPECT_NE(byHour.find("<polyline class=\"yield\""), std::string::npos);
}

TEST(ReportPageCharts, ShowsAFactorysWorstStationsAndPortsAndSumsTheRestInALastRow)
{
    std::vector<RunRecord> records;
    for (int run = 0; run < 2000; ++run) {
        RunRecord record;
        record.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + run);
        record.time = ShiftStart + run * 1000;
        // Forty stations with three ports each make 120 ports. Each station gets 50 runs, and its
        // port changes from one of them to the next.
        record.station = "station-" + std::to_string(run % 40);
        record.port = "1-" + std::to_string(run / 40 % 3);
        // Only the first five stations fail. Station and port together settle run % 3, so two
        // ports of each such station always fail and the third never does. At station-0, 1-1 and
        // 1-2 fail and 1-0 flashes, 17 of its 50 runs, a yield of 0.34 and so below the 0.5 asked
        // for.
        record.result = run % 40 < 5 && run % 3 ? "failed" : "flashed";
        record.seconds = 10;
        record.imageSha256 = std::string(64, 'a');
        record.imagePath = "T728K_01.ccy";
        records.push_back(record);
    }
    const std::string page = pageOf(records, Grouping::Port, "port");
    const GroupFigures total = makeReport(records, Grouping::Station).total;
    // The groups there are and those shown by name. With the row for the rest, the charts have 30
    // and 60 rows: 29 stations and "the other 11 stations", 59 ports and "the other 61 ports".
    for (const auto& [kind, groups, shown] : {std::tuple{"station", 40, 29}, std::tuple{"port", 120, 59}}) {
        const auto rows = elementsOf(page, kind);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(shown)) << kind;
        EXPECT_LT(std::stod(rows.front().at("data-yield")), 0.5) << kind << ": the worst first";
        int runs = 0;
        for (const Attributes& row : rows)
            runs += std::stoi(row.at("data-runs"));
        // Both charts have such a row under the same class, so it is found by its text.
        const auto rests = elementsOf(page, "rest");
        const auto rest = std::ranges::find(rests, "the other " + std::to_string(groups - shown) + " " + kind + "s",
                                            [](const Attributes& row) { return row.at("data-group"); });
        ASSERT_NE(rest, rests.end()) << kind;
        EXPECT_EQ(rest->at("data-groups"), std::to_string(groups - shown));
        // Named rows and the rest together hold every run once.
        EXPECT_EQ(runs + std::stoi(rest->at("data-runs")), total.runs) << kind;
    }
}

TEST(ReportPageCharts, SetsAPortApartWhoseMedianIsWellAboveThatOfAllFlashedRuns)
{
    // The median of all five times is 10.2 s. Port 1-3 has a median of 14.2 s and stands out; 1-1,
    // at 10.1 s, does not.
    const auto records = recordsOf({{"left", "1-1", 0, "flashed", nullptr, 10.0},
                                    {"left", "1-1", 0, "flashed", nullptr, 10.2},
                                    {"left", "1-2", 0, "flashed", nullptr, 10.1},
                                    {"left", "1-3", 0, "flashed", nullptr, 14.0},
                                    {"left", "1-3", 0, "flashed", nullptr, 14.4}});
    const SecondsHistogram histogram = makeReportCharts(records, Grouping::Station).seconds;
    EXPECT_EQ(histogram.slowPorts, std::vector<std::string>{"left 1-3"});
    EXPECT_EQ(histogram.width, 0.2);
    ASSERT_FALSE(histogram.bins.empty());
    // 10.0 and 10.1 s are in the first bin. A bin holds its lower edge and not its upper one, so
    // 10.2 s slipping down by a rounding error would make this 3 runs.
    EXPECT_EQ(histogram.bins.front(), (SecondsBin{10.0, 2, 0})) << "10.2 s begins the next bin";
    // The last number counts the runs of ports set apart: the 14.4 s run is of 1-3, while the
    // first bin has none.
    EXPECT_EQ(histogram.bins.back(), (SecondsBin{14.4, 1, 1}));
}

TEST(ReportPageCharts, SaysARangeWithoutRunsHasNoneInsteadOfDrawingEmptyAxes)
{
    const std::string page = pageOf({}, Grouping::Station, "station");
    EXPECT_NE(page.find("No runs in this range."), std::string::npos);
    EXPECT_EQ(page.find("<svg class=\"chart\""), std::string::npos);
}

TEST(ReportPageCharts, ChartsTimesAllAlikeAsOneBarAmongEmptyOnes)
{
    // The failed run's 2.0 s must stay out of the histogram, which would otherwise reach far below
    // 10.5 s.
    const auto records = recordsOf({{"st2", "1-1", 0, "flashed", "Memory Flashed", 10.5},
                                    {"st2", "1-2", 1, "flashed", "Memory Flashed", 10.5},
                                    {"st2", "1-1", 2, "failed", "BootError4", 2.0}});
    const SecondsHistogram histogram = makeReportCharts(records, Grouping::Station).seconds;
    EXPECT_DOUBLE_EQ(histogram.width, 0.1);
    // 22 bins of 0.1 s cover 2.2 s, about a fifth of 10.5 s. The bin at index 11 begins at the
    // common time, so the first begins at 9.4 s.
    ASSERT_EQ(histogram.bins.size(), 22u) << "a fifth of the median wide";
    for (std::size_t bin = 0; bin < histogram.bins.size(); ++bin) {
        const bool middle = bin == histogram.bins.size() / 2;
        EXPECT_EQ(histogram.bins[bin].runs, middle ? 2 : 0) << histogram.bins[bin].from;
        if (middle) {
            // Compared with a tolerance, since a bin's start reached in steps of 0.1 need not be
            // exactly 10.5.
            EXPECT_NEAR(histogram.bins[bin].from, 10.5, 1e-9);
        }
    }
}

TEST(ReportPageCharts, IsTitledByTheStationOrTheLineAllItsRunsAreOn)
{
    const auto titleOf = [](const std::vector<RunRecord>& records) {
        const std::string page = pageOf(records, Grouping::Station, "station");
        const std::size_t start = page.find("<h1>") + 4;
        return page.substr(start, page.find("</h1>") - start);
    };
    // The checks below change these runs as they go, so their order matters: each title depends on
    // the lines and stations set up to there.
    std::vector<RunRecord> runs = recordsOf({{"st2", "1-1", 0, "flashed", "Memory Flashed", 10.0},
                                             {"st3", "1-1", 1, "failed", "BootError4", 2.0},
                                             {"st2", "1-2", 2, "flashed", "Memory Flashed", 10.5}});
    EXPECT_EQ(titleOf(runs), "Runs") << "two stations on no line";
    EXPECT_EQ(titleOf({runs[0], runs[2]}), "Runs of station st2");
    for (RunRecord& run : runs)
        run.line = "L1";
    // Two stations, but one line: the line gives the title where no single station does.
    EXPECT_EQ(titleOf(runs), "Runs of line L1");
    runs[1].line = "L<2>";
    EXPECT_EQ(titleOf(runs), "Runs") << "two lines";
    // A single run has both one station and one line, and the station comes first.
    EXPECT_EQ(titleOf({runs[1]}), "Runs of station st3");
    runs[1].station = "<st>";
    EXPECT_EQ(titleOf({runs[1]}), "Runs of station &lt;st&gt;");
    EXPECT_EQ(titleOf({}), "Runs");
}

TEST(ReportPageCharts, ShowsTheStationsTextsEscapedNeverAsMarkup)
{
    // Both runs share station and port, so the page has one port element. The texts reach it
    // through the station, the port and the status, and hold quotes of both kinds that could end
    // an attribute.
    const auto records = recordsOf({{"<script>alert(1)</script>", "1-1'><b>", 0, "failed", "\"><img src=x onerror=alert(1)>", 1.0},
                                    {"<script>alert(1)</script>", "1-1'><b>", 0, "flashed", "\x1b[2K", 10.0}});
    const std::string page = pageOf(records, Grouping::Port, "port");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // An escape character is no markup, so replacing HTML's own characters would not remove it; it
    // has to be handled separately.
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // Reading the attribute back gives the exact names again: escaping must neither drop nor
    // change characters here.
    EXPECT_EQ(elementsOf(page, "port").at(0).at("data-group"), "<script>alert(1)</script> 1-1'><b>");
}

}  // namespace
