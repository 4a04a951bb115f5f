// A JSON line's record: what makes a line one, the times it takes, and a file's lines
// read past corrupt ones.
#include "records/RecordFile.h"
#include "records/RunRecord.h"
#include "runs/JsonLine.h"
#include "runs/RunResult.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Checks how a JSON line becomes a RunRecord, how an ISO time becomes milliseconds since 1970, and
// how a file of such lines is read in portions. recordFromLine answers with the record or with a
// string that says why there is none. Altered lines come from GoodLine, a complete valid line, by
// replacing or cutting off a part, so the expected outcome follows from that part. The file tests
// gather the reasons for skipped lines through a callback and check the position from which a
// later read goes on.
const std::string GoodLine =
    R"({"id":"0b6f3c1e-8a2d-4f7e-9c51-2d3e4f5a6b7c","time":"2026-12-12T21:32:07.208Z","station":"bench-1","port":"1-2.4",)"
    R"("adapter":{"index":1,"serial":"WB0002","description":"Zelkoran WireBridge","node":null},)"
    R"("image":{"path":"firmware.ccy","bytes":4096,"pages":16,"sha256":"2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc"},)"
    R"("result":"failed","status":"Error No Header","message":" No Answer 1","seconds":0.007})";

// Replaces the first occurrence only, in a copy of the line. `from` must occur in it: otherwise
// find gives npos and replace throws std::out_of_range, which in the tables below happens while
// the program starts, before any test runs.
std::string replaced(std::string line, const std::string& from, const std::string& to)
{
    line.replace(line.find(from), from.size(), to);
    return line;
}

TEST(RecordFromLine, TakesEveryMemberOfTheLine)
{
    const auto record = recordFromLine(GoodLine);
    // The text after << is evaluated only if the assertion fails. That matters here, because
    // std::get for the string throws when the variant holds a record.
    ASSERT_TRUE(std::holds_alternative<RunRecord>(record)) << std::get<std::string>(record);
    // Members the line does not have, such as the release or the module, keep their defaults, so
    // the comparison also shows that reading sets nothing extra.
    RunRecord expected;
    expected.id = "0b6f3c1e-8a2d-4f7e-9c51-2d3e4f5a6b7c";
    // Midnight of 2026-12-12 is 1797033600000; 21:32:07.208 adds 77527208 milliseconds.
    expected.time = 1797111127208;
    expected.station = "bench-1";
    expected.port = "1-2.4";
    expected.adapterIndex = 1;
    expected.adapterSerial = "WB0002";
    expected.adapterDescription = "Zelkoran WireBridge";
    expected.imagePath = "firmware.ccy";
    expected.imageBytes = 4096;
    expected.imagePages = 16;
    expected.imageSha256 = "2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc";
    expected.result = "failed";
    expected.status = "Error No Header";
    // The leading blank belongs to the message and must come through reading untrimmed.
    expected.message = " No Answer 1";
    expected.seconds = 0.007;
    EXPECT_EQ(std::get<RunRecord>(record), expected);
}

struct BadLineCase {
    const char* given;
    std::string line;
    // Part of the reason, looked for anywhere in it.
    const char* says;
};

// Each reason names the member at fault, with its path where it is nested, as in "image.pages".
// The index 4294967296 is 2 to the power of 32, the first value that no longer fits into 32 bits.
// The NUL is written as a JSON escape, so it comes into being only when the line is parsed. Null
// is refused for the serial number and for "unreleased", though "line", "release", "scan" and
// "module" may be null. The table is built from GoodLine at program start and so must stay below
// it.
const BadLineCase BadLines[] = {
    {"a line cut short", GoodLine.substr(0, 90), "not JSON"},
    {"an array", "[1, 2]", "not a JSON object"},
    {"a line without id", replaced(GoodLine, R"("id":"0b6f3c1e-8a2d-4f7e-9c51-2d3e4f5a6b7c",)", ""), "\"id\" is not present"},
    {"an id that is no UUID", replaced(GoodLine, "0b6f3c1e-8a2d", "0b6f3c1e+8a2d"), "\"id\" is not a lower-case UUID"},
    {"a time that is no time", replaced(GoodLine, "2026-12-12T21", "2026-13-12T21"), "\"time\" is not an ISO 8601 time"},
    {"an unknown result", replaced(GoodLine, R"("result":"failed")", R"("result":"broken")"), "\"result\" is not"},
    {"an unknown end", replaced(GoodLine, R"("result":"failed")", R"("result":"failed","ended":"dropped")"),
     "\"ended\" is not \"unplugged\""},
    {"a page count as text", replaced(GoodLine, R"("pages":16)", R"("pages":"16")"), "\"image.pages\" is not an integer"},
    {"an index beyond a 32-bit integer", replaced(GoodLine, R"("index":1)", R"("index":4294967296)"),
     "\"adapter.index\" is not an integer"},
    {"a serial number that is null", replaced(GoodLine, R"("serial":"WB0002")", R"("serial":null)"),
     "\"adapter.serial\" is not a string"},
    {"a status with a NUL", replaced(GoodLine, "Error No Header", "Error\\u0000"), "\"status\" is not free of NUL"},
    {"seconds as text", replaced(GoodLine, R"("seconds":0.007)", R"("seconds":"0.007")"), "\"seconds\" is not a number"},
    {"a line as a number", replaced(GoodLine, R"("station":"bench-1",)", R"("station":"bench-1","line":3,)"),
     "\"line\" is not a string or null"},
    {"a release as an object", replaced(GoodLine, R"("result")", R"("release":{},"result")"),
     "\"release\" is not a string or null"},
    {"unreleased as text", replaced(GoodLine, R"("result")", R"("unreleased":"yes","result")"),
     "\"unreleased\" is not true or false"},
    {"unreleased as null", replaced(GoodLine, R"("result")", R"("unreleased":null,"result")"),
     "\"unreleased\" is not true or false"},
    {"an unknown scan mode", replaced(GoodLine, R"("result")", R"("module":"M1","scan":"always","result")"),
     "\"scan\" is not \"required\", \"optional\" or null"},
    {"a module as a number", replaced(GoodLine, R"("result")", R"("module":17,"scan":"optional","result")"),
     "\"module\" is not a string or null"},
    {"reflash as text", replaced(GoodLine, R"("result")", R"("reflash":"yes","result")"),
     "\"reflash\" is not true or false"},
};

class BadLine : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadLine, IsNoRecordAndSaysWhy)
{
    const auto record = recordFromLine(GetParam().line);
    ASSERT_TRUE(std::holds_alternative<std::string>(record));
    EXPECT_NE(std::get<std::string>(record).find(GetParam().says), std::string::npos) << std::get<std::string>(record);
}

INSTANTIATE_TEST_SUITE_P(Records, BadLine, ::testing::ValuesIn(BadLines), RowName());

struct LineOfReleaseCase {
    const char* given;
    // Needs its own trailing comma, because "result" follows directly; an empty text leaves
    // GoodLine as it is.
    const char* members;  // put before "result"
    // Empty both where the member is null and where it is absent: the record does not tell the two
    // apart.
    std::optional<std::string> line;
    std::optional<std::string> release;
    bool unreleased;
};

const LineOfReleaseCase LinesOfReleases[] = {
    {"an earlier version's line without them", "", std::nullopt, std::nullopt, false},
    {"a line's release", R"("line":"north","release":"9f2c4e1a","unreleased":false,)", "north", "9f2c4e1a", false},
    {"a station on no line", R"("line":null,"release":null,"unreleased":false,)", std::nullopt, std::nullopt, false},
    {"a run let through unreleased", R"("line":"north","release":null,"unreleased":true,)", "north", std::nullopt, true},
    {"a line without its release", R"("line":"south",)", "south", std::nullopt, false},
};

class LineOfRelease : public ::testing::TestWithParam<LineOfReleaseCase> {};

TEST_P(LineOfRelease, IsReadWithTheRestOfTheRecord)
{
    // The search text includes the quotation marks, so it can match only the member's name.
    const std::string line = replaced(GoodLine, R"("result")", std::string(GetParam().members) + R"("result")");
    const auto record = recordFromLine(line);
    ASSERT_TRUE(std::holds_alternative<RunRecord>(record)) << std::get<std::string>(record);
    // Starts from GoodLine's own record and changes three fields, so the comparison also shows
    // that the added members leave all others alone.
    RunRecord expected = std::get<RunRecord>(recordFromLine(GoodLine));
    expected.line = GetParam().line;
    expected.release = GetParam().release;
    expected.unreleased = GetParam().unreleased;
    EXPECT_EQ(std::get<RunRecord>(record), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, LineOfRelease, ::testing::ValuesIn(LinesOfReleases), RowName());

struct ModuleScanCase {
    const char* given;
    ModuleScan scan;
};

// The serial number is written as two adjacent literals because a hexadecimal escape takes in
// every hex digit after it: "\x0142" would be one escape and not a control character followed by
// 42.
const ModuleScanCase ModuleScans[] = {
    {"a station without scans", {}},
    {"no serial where scans are optional", {std::nullopt, "optional", false}},
    {"a serial as scanned, blanks and all", {" SN-0042 A ", "required", false}},
    {"a control character in the serial", {"SN\x01" "42", "optional", false}},
    {"a re-flash", {"SN-0042", "required", true}},
};

class ModuleOfRun : public ::testing::TestWithParam<ModuleScanCase> {};

// Sends a result through the writer and back through the reader, so the two must agree on names,
// nulls and escapes. Blanks at the ends and control characters have to survive unchanged.
TEST_P(ModuleOfRun, IsWrittenAndReadBackAsTheRunNamedIt)
{
    // The id comes from newRunId because the reader refuses a line whose id is not a lower-case
    // UUID.
    RunResult result{{1, "Zelkoran WireBridge", "WB0002", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
                     RunOutcome::Flashed, "Memory Flashed", std::nullopt, {}, {}, newRunId()};
    result.scan = GetParam().scan;
    static const std::vector<std::uint8_t> Bytes(16, 0);
    const FlashImage image{"firmware.ccy", Bytes, 1, std::string(64, 'c')};
    const auto record = recordFromLine(jsonLine(resultJson(result, image, "bench-1")));
    ASSERT_TRUE(std::holds_alternative<RunRecord>(record)) << std::get<std::string>(record);
    const RunRecord& read = std::get<RunRecord>(record);
    EXPECT_EQ(read.module, GetParam().scan.module);
    EXPECT_EQ(read.scan, GetParam().scan.mode);
    EXPECT_EQ(read.reflash, GetParam().scan.reflash);
}

INSTANTIATE_TEST_SUITE_P(Records, ModuleOfRun, ::testing::ValuesIn(ModuleScans), RowName());

struct TimeCase {
    const char* given;
    const char* text;
    // Empty where the text must be refused.
    std::optional<std::int64_t> milliseconds;
};

// A time without an offset is taken as UTC. An offset is subtracted: 07:30:15+01:00 is 06:30:15
// UTC, 23415 seconds after midnight. Digits beyond the millisecond are cut off, not rounded, so
// .250999 gives 250. The limits of the years 0001 to 9999 hold for the time in UTC: 23:30-01:00 on
// the last day of 9999 is already 00:30 in the year 10000 and is refused.
const TimeCase Times[] = {
    {"a date", "2026-12-12", 1797033600000},
    {"a time to the minute", "2026-12-12T06:30", 1797057000000},
    {"a time with a blank", "2026-12-12 06:30:15", 1797057015000},
    {"a time in UTC to the millisecond", "2026-12-12T06:30:15.250Z", 1797057015250},
    {"microseconds", "2026-12-12T06:30:15.250999Z", 1797057015250},
    {"an offset east", "2026-12-12T07:30:15+01:00", 1797057015000},
    {"an offset west without colon", "2026-12-12T01:30:15-0500", 1797057015000},
    {"the first day of the year 0001", "0001-01-01", -62135596800000},
    {"the last millisecond of the year 9999", "9999-12-31T23:59:59.999Z", 253402300799999},
    {"the year 0000, which PostgreSQL has not", "0000-01-01T00:00:00.000Z", std::nullopt},
    {"an offset back into the year 0000", "0001-01-01T00:30+01:00", std::nullopt},
    {"an offset on into the year 10000", "9999-12-31T23:30-01:00", std::nullopt},
    {"the 31st of November", "2026-11-31", std::nullopt},
    {"hour 24", "2026-12-12T24:00", std::nullopt},
    {"trailing text", "2026-12-12Tnoon", std::nullopt},
    {"a fraction without digits", "2026-12-12T06:30:15.Z", std::nullopt},
    {"nothing", "", std::nullopt},
};

class IsoTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTime, IsTheMillisecondsSince1970)
{
    EXPECT_EQ(parseIsoTime(GetParam().text), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Records, IsoTime, ::testing::ValuesIn(Times), RowName());

class RecordFileTest : public ::testing::Test {
protected:
    // Binary mode keeps each line end one byte long on Windows too, so offsets in the file equal
    // offsets in `text`. The stream is a temporary that closes at the end of its statement, so the
    // file is complete when the path is returned. A second call in the same test overwrites the
    // first file.
    std::filesystem::path file(const std::string& text)
    {
        auto path = scratch.path() / "runs.jsonl";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Notes each skipped line as "number: reason", counting lines from 1. The notes add up over
    // all reads of a test.
    std::optional<RecordsRead> read(const std::filesystem::path& path, FilePosition from, std::size_t limit, LastLine last)
    {
        return readRecords(path, from, limit, last, [this](const SkippedLine& line) {
            warnings.push_back(std::to_string(line.start.line) + ": " + line.why);
        });
    }

    ScratchFolder scratch;
    std::vector<std::string> warnings;
};

TEST_F(RecordFileTest, SkipsCorruptLinesNamingThemAndReadsTheRest)
{
    const std::string second = replaced(GoodLine, "0b6f3c1e", "1b6f3c1e");
    const auto path = file(GoodLine + "\n" + GoodLine.substr(0, 40) + second + "\n\n" + "garbage\n" + second + "\n");

    // `this->` is needed because the new variable `read` already hides the method within its own
    // initialiser.
    const auto read = this->read(path, {}, SIZE_MAX, LastLine::Read);

    ASSERT_TRUE(read);
    ASSERT_EQ(read->records.size(), 2u);
    EXPECT_EQ(read->records[1].id, "1b6f3c1e-8a2d-4f7e-9c51-2d3e4f5a6b7c");
    EXPECT_EQ(warnings, (std::vector<std::string>{"2: not JSON", "4: not JSON"}));
    EXPECT_EQ(read->skipped, 2u);
    EXPECT_EQ(read->next.line, 6u);
}

TEST_F(RecordFileTest, LeavesALastLineWithoutItsEndForLaterWhileItIsWritten)
{
    const auto path = file(GoodLine + "\n" + GoodLine.substr(0, 100));

    const auto waiting = read(path, {}, SIZE_MAX, LastLine::Wait);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->records.size(), 1u);
    // The position stays at the start of the unfinished line, one byte past the first line's end,
    // so a later read takes that line from its beginning.
    EXPECT_EQ(waiting->next, (FilePosition{GoodLine.size() + 1, 2}));
    EXPECT_TRUE(warnings.empty());

    // Starts from the beginning again, this time taking the end of the file as the end of the
    // line. The same fragment is then judged and reported.
    const auto finished = read(path, {}, SIZE_MAX, LastLine::Read);
    EXPECT_EQ(finished->records.size(), 1u);
    EXPECT_EQ(warnings, (std::vector<std::string>{"2: not JSON"}));
}

TEST_F(RecordFileTest, GoesOnFromAPositionAtMostLimitRecordsAtATime)
{
    std::string text;
    for (char digit : std::string("0123"))
        text += replaced(GoodLine, "0b6f3c1e", std::string(8, digit)) + "\n";
    const auto path = file(text);

    const auto first = read(path, {}, 3, LastLine::Wait);
    const auto rest = read(path, first->next, 3, LastLine::Wait);

    ASSERT_EQ(first->records.size(), 3u);
    ASSERT_EQ(rest->records.size(), 1u);
    EXPECT_EQ(rest->records[0].id.substr(0, 8), "33333333");
    EXPECT_EQ(rest->next, (FilePosition{text.size(), 5}));
}

// GoodLine as the run whose id begins with eight times `digit`.
std::string runOf(char digit)
{
    return replaced(GoodLine, "0b6f3c1e", std::string(8, digit));
}

// The time is put in as it stands, so it may be one that the reader has to refuse.
std::string beganAt(const std::string& line, const std::string& time)
{
    return replaced(line, "2026-12-12T21:32:07.208Z", time);
}

// The line made `length` bytes long by a longer message.
std::string paddedTo(const std::string& line, std::uint64_t length)
{
    const std::string message = " No Answer 1";
    // Swaps the 12-byte message for one longer by the missing bytes: a line of 600 bytes padded to
    // 700 gets 112 letters. The arithmetic is unsigned, so `length` must not be more than 12 bytes
    // below the line's present size.
    return replaced(line, message, std::string(message.size() + length - line.size(), 'x'));
}

// Exactly at the limit, and the line after it one byte above. The line end is not counted, as the
// case with a line of 1 MiB followed by "\n" is still read.
const std::string LongestLine = paddedTo(runOf('1'), LongestRecordLine);
const std::string OverlongLine = paddedTo(runOf('1'), LongestRecordLine + 1);

struct FileCase {
    const char* given;
    std::string text;
    LastLine last;
    std::string runs;  // the digits of the runs read, in their order
    std::vector<std::string> warnings;
    std::uint64_t nextLine;  // where the reading ended: the line after the last one it read
};

// Where line `number` of `text` starts.
std::uint64_t startOfLine(const std::string& text, std::uint64_t number)
{
    std::uint64_t offset = 0;
    for (std::uint64_t line = 1; line < number && offset < text.size(); ++line)
        offset = std::min(text.find('\n', offset), text.size() - 1) + 1;
    return offset;
}

// A skipped line does not stop the reading: the runs after it are still taken. An overlong line
// without its end is reported when the last line is to be read, but when waiting it gives no
// warning and the position stays at its start, since it may still be growing.
const FileCase FileCases[] = {
    {"a run of the year 0000 among others", runOf('1') + "\n" + beganAt(runOf('2'), "0000-12-31T23:59:59.999Z") + "\n" + runOf('3') + "\n",
     LastLine::Read, "13", {"2: \"time\" is not an ISO 8601 time of the years 0001 to 9999"}, 4},
    {"runs of the years 0001 and 9999", beganAt(runOf('1'), "0001-01-01T00:00:00.000Z") + "\n" +
     beganAt(runOf('2'), "9999-12-31T23:59:59.999Z") + "\n", LastLine::Read, "12", {}, 3},
    {"a line of 1 MiB", LongestLine + "\n" + runOf('2') + "\n", LastLine::Read, "12", {}, 3},
    {"a line of a byte more", OverlongLine + "\n" + runOf('2') + "\n", LastLine::Read, "2", {"1: longer than 1 MiB"}, 3},
    {"a line of a byte more at the end", runOf('2') + "\n" + OverlongLine + "\n", LastLine::Read, "2",
     {"2: longer than 1 MiB"}, 3},
    {"a line of 1 MiB at the end without its line end", runOf('2') + "\n" + LongestLine, LastLine::Read, "21", {}, 3},
    {"a line of a byte more at the end without its line end", runOf('2') + "\n" + OverlongLine, LastLine::Read, "2",
     {"2: longer than 1 MiB"}, 3},
    {"a line of a byte more at the end, still being written", runOf('2') + "\n" + OverlongLine, LastLine::Wait, "2",
     {}, 2},
};

class RecordFileLines : public RecordFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RecordFileLines, AreReadOrSkippedNamingWhy)
{
    const FileCase& row = GetParam();

    const auto read = this->read(file(row.text), {}, SIZE_MAX, row.last);

    ASSERT_TRUE(read);
    // The first character of each id is the digit given to runOf, so the string shows which runs
    // were read and in what order.
    std::string runs;
    for (const RunRecord& record : read->records)
        runs += record.id.front();
    EXPECT_EQ(runs, row.runs);
    EXPECT_EQ(warnings, row.warnings);
    // Compares byte offset and line number together, as a later read needs both to go on and to
    // name lines rightly.
    EXPECT_EQ(read->next, (FilePosition{startOfLine(row.text, row.nextLine), row.nextLine}));
}

INSTANTIATE_TEST_SUITE_P(Records, RecordFileLines, ::testing::ValuesIn(FileCases), RowName());

// A missing file gives an empty optional and not an exception, so a caller must check the result
// before using it.
TEST_F(RecordFileTest, IsNothingWhereTheFileIsMissing)
{
    EXPECT_FALSE(read(scratch.path() / "none.jsonl", {}, SIZE_MAX, LastLine::Read));
}

}  // namespace
