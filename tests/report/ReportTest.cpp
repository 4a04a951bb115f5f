// The report's figures from records: groups, yield, median, commonest failures, each
// run counted once; and its forms, whatever texts the stations wrote.
#include "report/Report.h"
#include "report/ReportText.h"
#include "runs/RunResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// One row of a test table. recordsOf turns it into a RunRecord and sets no time, port, line or
// release, so a test that groups by one of these has to fill it in itself. A null status stands
// for a run that reported none.
struct Run {
    const char* station;
    const char* result;
    const char* status;
    double seconds;
};

std::vector<RunRecord> recordsOf(std::initializer_list<Run> runs)
{
    std::vector<RunRecord> records;
    for (const Run& run : runs) {
        RunRecord record;
        // The offset keeps the last part at twelve digits, as in a UUID: the first record ends in
        // 100000000000, the second in 100000000001. Numbering starts again with each call, so
        // records of two calls share ids and can't be joined in one report as different runs.
        record.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + records.size());
        record.station = run.station;
        record.result = run.result;
        // A null pointer must not be assigned to a string, so the status stays unset.
        if (run.status)
            record.status = run.status;
        record.seconds = run.seconds;
        // Each record has the same digest while the path depends on the station, so grouping by
        // image gives one group with two paths to choose from.
        record.imageSha256 = "2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc";
        record.imagePath = record.station == "b" ? "other.ccy" : "T728K_01.ccy";
        records.push_back(record);
    }
    return records;
}

// Tests rely on the order here as well as the counts: one repeats the first three rows, another
// changes the last, which is b's cancelled run. Station a has 8 runs and b has 3.
const std::vector<RunRecord> Mixed = recordsOf({
    {"b", "flashed", "Memory Flashed", 10.5},
    {"a", "flashed", "Memory Flashed", 10.0},
    {"a", "failed", "BootError4", 3.0},
    {"a", "flashed", "Memory Flashed", 12.0},
    {"a", "failed", "Error No Header", 0.1},
    {"a", "failed", "BootError4", 4.0},
    {"a", "failed", nullptr, 0.0},
    {"a", "failed", "BootError3", 1.0},
    {"a", "cancelled", "Status Ok", 2.0},
    {"b", "flashed", "Memory Flashed", 11.5},
    {"b", "cancelled", nullptr, 1.0},
});

TEST(ReportByStation, CountsYieldMedianAndTheThreeCommonestFailuresPerStation)
{
    const Report report = makeReport(Mixed, Grouping::Station);

    // Stops the test before the indexing below if a group is missing.
    ASSERT_EQ(report.groups.size(), 2u);
    const GroupFigures& a = report.groups[0];
    EXPECT_EQ(a.group, "a");
    EXPECT_EQ((std::vector{a.runs, a.flashed, a.failed, a.cancelled}), (std::vector{8, 2, 5, 1}));
    // Cancelled runs stay out of the yield: 2 flashed of 2 + 5, not of 8.
    EXPECT_DOUBLE_EQ(*a.yield, 2.0 / 7);
    // Only the flashed runs' seconds count, here 10 and 12; the failures' short times would pull
    // the median down.
    EXPECT_DOUBLE_EQ(*a.medianSeconds, 11.0) << "the middle of an even count is the mean of the two";
    // Equal counts in the order of their names; a failure without status counts as "-".
    EXPECT_EQ(a.commonestFailures,
              (std::vector<std::pair<std::string, int>>{{"BootError4", 2}, {"-", 1}, {"BootError3", 1}}));

    const GroupFigures& b = report.groups[1];
    EXPECT_EQ((std::vector{b.runs, b.flashed, b.failed, b.cancelled}), (std::vector{3, 2, 0, 1}));
    EXPECT_DOUBLE_EQ(*b.yield, 1.0);
    EXPECT_TRUE(b.commonestFailures.empty());

    EXPECT_EQ(report.total.runs, 11);
    EXPECT_DOUBLE_EQ(*report.total.medianSeconds, 11.0) << "of 10, 10.5, 11.5, 12";
}

TEST(ReportByStation, IsTheSameInAnyOrderOfTheRecords)
{
    // Reversing the rows changes which station, status and path is met first, so ties and names
    // must not depend on arrival.
    std::vector<RunRecord> reversed(Mixed.rbegin(), Mixed.rend());
    EXPECT_EQ(makeReport(reversed, Grouping::Station), makeReport(Mixed, Grouping::Station));
    EXPECT_EQ(makeReport(reversed, Grouping::Image), makeReport(Mixed, Grouping::Image));
}

TEST(Report, CountsARunInTwoFilesOnce)
{
    std::vector<RunRecord> twice = Mixed;
    // The copies keep their ids. Counted again, they would raise the total from 11 to 14.
    twice.insert(twice.end(), Mixed.begin(), Mixed.begin() + 3);
    EXPECT_EQ(makeReport(twice, Grouping::Status), makeReport(Mixed, Grouping::Status));
}

TEST(Report, NamesAnImageByItsCommonestPathAndItsDigest)
{
    const Report report = makeReport(Mixed, Grouping::Image);
    ASSERT_EQ(report.groups.size(), 1u);
    // Station a's path is on 8 of the 11 records and b's on 3. The name ends in the first twelve
    // digits of the digest.
    EXPECT_EQ(report.groups[0].group, "T728K_01.ccy 2bf9befbf77e");
}

TEST(Report, NamesAReleaseByItsLineItsImageAndItsDigestOnEachLineApart)
{
    std::vector<RunRecord> runs = Mixed;
    // Station a on line L1, flashing its release; b the same image as L2's release, once
    // let through unreleased.
    for (RunRecord& run : runs) {
        run.line = run.station == "a" ? "L1" : "L2";
        run.release = run.imageSha256;
    }
    // The last record is b's cancelled run. Without a release it goes to the group "-" although it
    // has a line, which leaves L2 with 2 runs.
    runs.back().release.reset();
    runs.back().unreleased = true;

    const Report report = makeReport(runs, Grouping::Release);

    std::vector<std::pair<std::string, int>> groups;
    for (const GroupFigures& group : report.groups)
        groups.emplace_back(group.group, group.runs);
    EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{
                          {"-", 1}, {"L1 T728K_01.ccy 2bf9befbf77e", 8}, {"L2 other.ccy 2bf9befbf77e", 2}}));
}

// With nothing flashed or failed the yield would divide by zero, so it is empty rather than 0. The
// cancelled run still forms a group, and its one second is not taken as a median.
TEST(Report, HasNoYieldOrMedianWithoutARunThatFlashedOrFailed)
{
    const Report report = makeReport(recordsOf({{"c", "cancelled", nullptr, 1.0}}), Grouping::Station);
    EXPECT_FALSE(report.groups.at(0).yield);
    EXPECT_FALSE(report.groups.at(0).medianSeconds);
}

// A station's name that clears the terminal's line, and texts a spreadsheet would run.
const std::vector<RunRecord> Hostile = recordsOf({
    {"\x1b[2K\rbench", "failed", "=HYPERLINK(\"http://x\")", 1.0},
    {"@bench", "failed", "+1\x1b[31m", 2.0},
    {"@bench", "flashed", "Memory Flashed", 10.0},
});

TEST(ReportTable, ShowsTheControlCharactersOfTheStationsTextsEscaped)
{
    const std::string table = reportTable(makeReport(Hostile, Grouping::Station), "station");
    EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
    EXPECT_EQ(table.find('\r'), std::string::npos) << table;
    // The escapes must appear as visible text; dropping the characters would pass the two checks
    // above.
    EXPECT_NE(table.find("\\x1b[2K\\x0dbench"), std::string::npos) << table;
    EXPECT_NE(table.find("+1\\x1b[31m (1)"), std::string::npos) << table;
}

TEST(ReportCsv, BeginsTheStationsTextsThatASpreadsheetWouldRunWithAQuote)
{
    const std::string csv = reportCsv(makeReport(Hostile, Grouping::Station), "station");
    // The quote goes by a cell's first character. In the total row the list starts with "+1", so
    // one quote covers the cell and the "=HYPERLINK" after the comma gets none. The first station
    // starts with an escape character, so it gets no such quote, but its carriage return puts the
    // field in double quotes. Its median is empty because nothing flashed.
    EXPECT_EQ(csv, "station,runs,flashed,failed,cancelled,yield,median seconds,commonest failures\r\n"
                   "\"\x1b[2K\rbench\",1,0,1,0,0.0000,,\"'=HYPERLINK(\"\"http://x\"\") (1)\"\r\n"
                   "'@bench,2,1,1,0,0.5000,10.000,'+1\x1b[31m (1)\r\n"
                   "total,3,1,2,0,0.3333,10.000,\"'+1\x1b[31m (1), =HYPERLINK(\"\"http://x\"\") (1)\"\r\n");
}

TEST(ReportJson, KeepsTheStationsTextsExactly)
{
    const auto json = nlohmann::json::parse(reportJson(makeReport(Hostile, Grouping::Station), "station"));
    EXPECT_EQ(json["groups"][0]["station"], "\x1b[2K\rbench");
    EXPECT_EQ(json["groups"][1]["station"], "@bench");
    // Both failures occur once, so the text order decides: "+" sorts before "=", which puts this
    // one second.
    EXPECT_EQ(json["total"]["commonest_failures"][1]["status"], "=HYPERLINK(\"http://x\")");
}

}  // namespace

// A time, the bin size to sort it into, and the name and first instant expected of its bin; given
// labels the row in failure messages.
struct TimeBinCase {
    const char* given;
    const char* time;
    Grouping bin;
    const char* named;
    const char* begins;
};

// The rows sit at edges. Half an hour before 1970 is -1800000 ms, which must round down to hour
// -1; rounding towards zero would give hour 0. An ISO week belongs to the year of its Thursday:
// 2027-01-03 is a Sunday whose Thursday is 2026-12-31, hence 2026-W53.
const TimeBinCase TimeBinCases[] = {
    {"an hour", "2026-12-12T21:59:59.999Z", Grouping::Hour, "2026-12-12 21:00Z", "2026-12-12T21:00:00.000Z"},
    {"an hour before 1970", "1969-12-31T23:30:00.000Z", Grouping::Hour, "1969-12-31 23:00Z", "1969-12-31T23:00:00.000Z"},
    {"a day", "2026-12-12T00:00:00.000Z", Grouping::Day, "2026-12-12", "2026-12-12T00:00:00.000Z"},
    {"a week from its Monday", "2026-12-13T23:59:59.999Z", Grouping::Week, "2026-W50", "2026-12-07T00:00:00.000Z"},
    {"the 53rd week, into the next year", "2027-01-03T12:00:00.000Z", Grouping::Week, "2026-W53", "2026-12-28T00:00:00.000Z"},
    {"the first week, begun the year before", "2024-12-31T00:00:00.000Z", Grouping::Week, "2025-W01", "2024-12-30T00:00:00.000Z"},
    {"the week of 1970-01-01", "1970-01-01T00:00:00.000Z", Grouping::Week, "1970-W01", "1969-12-29T00:00:00.000Z"},
};

TEST(TimeBins, NameEachTimesHourDayAndIsoWeekInUtc)
{
    for (const TimeBinCase& row : TimeBinCases) {
        const std::int64_t time = *parseIsoTime(row.time);
        const std::int64_t bin = timeBinOf(row.bin, time);
        EXPECT_EQ(timeBinName(row.bin, bin), row.named) << row.given;
        EXPECT_EQ(isoTime(timeBinStart(row.bin, bin)), row.begins) << row.given;
        // Bin numbers are consecutive, and a bin's first millisecond belongs to it, not to the one
        // before.
        EXPECT_EQ(timeBinOf(row.bin, timeBinStart(row.bin, bin + 1)), bin + 1) << row.given << ": the next begins after it";
    }
}

TEST(TimeBins, AreChosenSoThatTheRunsSpanFillsAFewDozenAtMost)
{
    const std::int64_t start = *parseIsoTime("2026-12-12T06:10:00Z");
    const struct {
        const char* span;
        // 64 bits wide because a year in milliseconds, 8760 * 3600 * 1000, overflows 32.
        std::int64_t hours;
        Grouping chosen;
    } spans[] = {{"a shift", 8, Grouping::Hour},       {"two days", 47, Grouping::Hour},
                 {"three days", 72, Grouping::Day},    {"three months", 24 * 92, Grouping::Day},
                 {"four months", 24 * 122, Grouping::Week}, {"a year", 24 * 365, Grouping::Week}};
    for (const auto& row : spans) {
        // Spans start at ten past six, so they touch one bin more than their length suggests: 47
        // hours touch 48 clock hours, 92 days touch 93 dates.
        const TimeSpan span{start, start + row.hours * 3600 * 1000};
        EXPECT_EQ(timeBinFor(span), row.chosen) << row.span;
        // The limit for days is checked against the hour and week choices too.
        EXPECT_LE(timeBinCount(timeBinFor(span), span), DayBinsChosenAtMost) << row.span;
    }
}
