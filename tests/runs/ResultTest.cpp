// A run's result as a JSON line (standard output and the log) and as text.
#include "runs/JsonLine.h"
#include "runs/ShownText.h"
#include "runs/RunResult.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// A thousand bytes, the number that the JSON must show as the image's size.
const std::vector<uint8_t> ImageBytes(1000, 0x5a);

// 2024-05-17T08:30:00.250Z
const std::chrono::system_clock::time_point Started =
    std::chrono::sys_days(std::chrono::year(2024) / 5 / 17) + 8h + 30min + 250ms;

// The digest is plainly not that of the bytes, so the expected lines show that it is carried over
// and not computed again.
FlashImage image()
{
    return {"images/fw.ccy", ImageBytes, 3, std::string(64, 'c')};
}

RunResult flashed()
{
    return {{0, "Zelkoran PortLink", "PL0001", "/dev/ttyUSB0", 0x124, Adapter::OpenedBy::Index},
            RunOutcome::Flashed, "Memory Flashed", std::nullopt, Started, 12.3456789s, "6f1d1a9e-3c2b-4d5e-8f70-0123456789ab"};
}

RunResult failed()
{
    return {{2, "Zelkoran WireBridge", "WB0002", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
            RunOutcome::Failed, "Error No Header", " No Answer 1", Started, 2.05s, "6f1d1a9e-3c2b-4d5e-8f70-0123456789ac"};
}

// Its status reads like a success, so a result taken from the status instead of the outcome would
// show.
RunResult cancelled()
{
    return {{3, "Zelkoran PortLink", "PL0003", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
            RunOutcome::Cancelled, "Status Ok", std::nullopt, Started, 4s, "6f1d1a9e-3c2b-4d5e-8f70-0123456789ad"};
}

TEST(ResultJson, HasEveryFieldWithItsType)
{
    // Going through text compares what a reader of the line gets. Parsed this way the order of
    // members does not count, but a member too many does: an "unreleased" here would fail the
    // test.
    const nlohmann::json line = nlohmann::json::parse(resultJson(flashed(), image(), "bench-1").dump());
    EXPECT_EQ(line, nlohmann::json::parse(R"({
        "id": "6f1d1a9e-3c2b-4d5e-8f70-0123456789ab",
        "time": "2024-05-17T08:30:00.250Z", "station": "bench-1", "line": null, "port": "1-2.4",
        "adapter": {"index": 0, "serial": "PL0001", "description": "Zelkoran PortLink", "port": "1-2.4",
                    "node": "/dev/ttyUSB0"},
        "image": {"path": "images/fw.ccy", "bytes": 1000, "pages": 3,
                  "sha256": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"},
        "release": null, "result": "flashed", "status": "Memory Flashed", "message": null, "seconds": 12.346})"));
}

TEST(ResultJson, NamesTheLineAndTheReleaseFlashedAndSaysWhereAnImageWasLetThroughUnreleased)
{
    const std::string sha256(64, 'c');
    const nlohmann::json released = resultJson(flashed(), image(), "bench-1", {"3", sha256, false, std::nullopt});
    EXPECT_EQ(released["line"], "3");
    EXPECT_EQ(released["release"], sha256);
    // The member is left out when false, not written as false, so its absence has to be checked.
    EXPECT_FALSE(released.contains("unreleased"));

    const nlohmann::json unreleased = resultJson(flashed(), image(), "bench-1", {"3", std::nullopt, true, std::nullopt});
    EXPECT_EQ(unreleased["line"], "3");
    // The line is still named without a release, and the release is written as null.
    EXPECT_TRUE(unreleased["release"].is_null());
    EXPECT_EQ(unreleased["unreleased"], true);
}

TEST(ResultJson, AFailureCarriesItsStatusAndMessageAndAnUnknownPortAndNodeAreNull)
{
    // The line is const, and nlohmann's [] on a const object needs the member to exist. The checks
    // for null therefore rest on the members being written, not left out.
    const nlohmann::ordered_json line = resultJson(failed(), image(), "bench-1");
    EXPECT_EQ(line["result"], "failed");
    EXPECT_EQ(line["status"], "Error No Header");
    EXPECT_EQ(line["message"], " No Answer 1");
    EXPECT_TRUE(line["adapter"]["port"].is_null());
    EXPECT_TRUE(line["adapter"]["node"].is_null());
    EXPECT_TRUE(line["port"].is_null());
    // A cancelled run gets a result of its own, apart from "failed".
    EXPECT_EQ(resultJson(cancelled(), image(), "bench-1")["result"], "cancelled");
}

TEST(ResultJson, IsOneLineWithItsMembersInTheDocumentedOrder)
{
    const std::string line = resultJson(failed(), image(), "bench-1").dump();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The first member, "id", stands at position 1, right after the brace, so starting from 0 lets
    // it pass.
    std::size_t after = 0;
    for (const char* member : {"id", "time", "station", "line", "port", "adapter", "image", "release", "result",
                               "status", "message", "seconds"}) {
        // The quotation marks on both sides keep a name from being found inside a longer one. The
        // first place found counts: for "port" that is the run's own, which stands before the one
        // inside "adapter".
        const std::size_t at = line.find('"' + std::string(member) + '"');
        ASSERT_NE(at, std::string::npos) << member;
        EXPECT_GT(at, after) << member << " out of order in " << line;
        after = at;
    }
}

// ---- Texts that are not UTF-8 -----------------------------------------------------

constexpr const char* Replacement = "\xef\xbf\xbd";  // U+FFFD

// One run's texts with bytes that are not UTF-8. `pathBytes` is the path in hexadecimal, or empty
// where the line must not have that member.
struct ForeignTextCase {
    const char* given;
    std::string path;
    std::string serial;
    std::string station;
    std::string status;
    const char* expectedPath;
    std::optional<const char*> pathBytes;  // image.path_bytes
};

// The hexadecimal text covers the whole path, not just the odd byte: "fw-\xc3" gives 66 77 2d c3.
// A path that is valid UTF-8 gets none, even when it holds a replacement character itself. Some
// literals are split in two because a \x escape would otherwise take in the digits that follow it.
const ForeignTextCase ForeignTextCases[] = {
    {"an image name from an old archive", "images/Ger\x84t.ccy", "PL0001", "bench-1", "Memory Flashed",
     "images/Ger\xef\xbf\xbdt.ccy", "696d616765732f47657284742e636379"},
    {"a path cut inside a character", "fw-\xc3", "PL0001", "bench-1", "Memory Flashed", "fw-\xef\xbf\xbd", "66772dc3"},
    {"a UTF-8 path with a replacement character of its own", "Ger\xc3\xa4t-\xef\xbf\xbd.ccy", "PL0001", "bench-1",
     "Memory Flashed", "Ger\xc3\xa4t-\xef\xbf\xbd.ccy", std::nullopt},
    {"a serial number, a station and a status", "fw.ccy", "PL\x84" "0001", "line\xff" "1", "Memory \x84", "fw.ccy",
     std::nullopt},
};

class ForeignTexts : public ::testing::TestWithParam<ForeignTextCase> {};

TEST_P(ForeignTexts, MakeALineWithEachSuchByteReplacedAndThePathsBytesKept)
{
    const ForeignTextCase& row = GetParam();
    RunResult result = flashed();
    result.adapter.serial = row.serial;
    result.status = row.status;
    // Only the path is changed, so the image's other members stay as in the tests above.
    FlashImage named = image();
    named.path = row.path;

    // The parser throws on text that is not UTF-8, so reaching the checks already shows that the
    // line is valid.
    const nlohmann::json line = nlohmann::json::parse(jsonLine(resultJson(result, named, row.station)));

    EXPECT_EQ(line["image"]["path"], row.expectedPath);
    if (row.pathBytes)
        EXPECT_EQ(line["image"]["path_bytes"], *row.pathBytes);
    else
        EXPECT_FALSE(line["image"].contains("path_bytes")) << line["image"];
    // Makes the expected text by replacing the two odd bytes used in the rows, 0x84 and 0xff. The
    // loop ends because the replacement, ef bf bd, contains neither of them.
    const auto replaced = [](std::string text) {
        for (std::size_t at; (at = text.find_first_of("\x84\xff")) != std::string::npos;)
            text.replace(at, 1, Replacement);
        return text;
    };
    EXPECT_EQ(line["adapter"]["serial"], replaced(row.serial));
    EXPECT_EQ(line["station"], replaced(row.station));
    EXPECT_EQ(line["status"], replaced(row.status));
    EXPECT_EQ(line["result"], "flashed") << "the run's result unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignTexts, ::testing::ValuesIn(ForeignTextCases), RowName());

TEST(IsUtf8, TellsValidTextFromBytesThatAreNot)
{
    EXPECT_TRUE(isUtf8(""));
    // Characters of two, three and four bytes in one text.
    EXPECT_TRUE(isUtf8("Ger\xc3\xa4t \xef\xbf\xbd \xf0\x9f\x94\x8c"));
    EXPECT_FALSE(isUtf8("Ger\x84t"));
    // A first byte that announces a second one, which is missing.
    EXPECT_FALSE(isUtf8("\xc3"));
    EXPECT_FALSE(isUtf8("\xed\xa0\x80"));  // a surrogate half
}

TEST(RunId, IsARandomVersion4UuidInLowerCase)
{
    const std::string id = newRunId();
    ASSERT_EQ(id.size(), 36u) << id;
    // The hyphens part the 36 characters into groups of 8, 4, 4, 4 and 12.
    for (std::size_t at : {8, 13, 18, 23})
        EXPECT_EQ(id[at], '-') << id;
    // The third group begins with the version, 4, and the fourth with the variant, whose two fixed
    // bits leave 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    // Guards against an id that is the same on each call.
    EXPECT_NE(newRunId(), id);
}

// ---- Times -------------------------------------------------------------------------

struct IsoTimeCase {
    // A time as milliseconds since 1970, negative before it, and the text it must give.
    const char* given;
    std::chrono::milliseconds sinceEpoch;
    const char* text;
};

// Before the epoch the seconds must be rounded down, not towards zero. For -1ms that gives second
// -1 and 999 milliseconds, hence 23:59:59.999; rounding towards zero would leave second 0 and a
// negative remainder. A whole second, -1000ms, must not be taken down one more.
const IsoTimeCase IsoTimeCases[] = {
    {"the epoch", 0ms, "1970-01-01T00:00:00.000Z"},
    {"half a second before the epoch", -500ms, "1969-12-31T23:59:59.500Z"},
    {"a millisecond before the epoch", -1ms, "1969-12-31T23:59:59.999Z"},
    {"a whole second before the epoch", -1000ms, "1969-12-31T23:59:59.000Z"},
    {"a run in 2024", std::chrono::duration_cast<std::chrono::milliseconds>(Started.time_since_epoch()),
     "2024-05-17T08:30:00.250Z"},
    // Past the nanoseconds of the system clock, which end in 1677 and 2262.
    {"the first day of the year 1", -62135596800000ms, "0001-01-01T00:00:00.000Z"},
    {"a run in 9999", 253402300799999ms, "9999-12-31T23:59:59.999Z"},
};

class IsoTimeText : public ::testing::TestWithParam<IsoTimeCase> {};

TEST_P(IsoTimeText, ShowsTheUtcTimeToTheMillisecond)
{
    const IsoTimeCase& row = GetParam();
    // The time is passed in milliseconds, since the years 1 and 9999 would not fit a clock that
    // counts nanoseconds.
    EXPECT_EQ(isoTime(std::chrono::sys_time<std::chrono::milliseconds>(row.sinceEpoch)), row.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsoTimeText, ::testing::ValuesIn(IsoTimeCases), RowName());

TEST(ResultText, AlignsSerialDescriptionOutcomeAndDuration)
{
    const std::vector<RunResult> results{flashed(), failed(), cancelled()};
    // Each column is as wide as its longest text plus two blanks; here the second row sets the
    // width of both description and outcome. A flashed run shows its bare status, the others their
    // outcome first. The message stands in quotation marks, which makes its leading blank visible.
    EXPECT_EQ(resultText(results),
              "PL0001  Zelkoran PortLink    Memory Flashed                                   12.3 s\n"
              "WB0002  Zelkoran WireBridge  failed: Error No Header, message \" No Answer 1\"  2.0 s\n"
              "PL0003  Zelkoran PortLink    cancelled: Status Ok                             4.0 s\n");
}

TEST(ResultText, NamesWhoHeldALineThatWasInUse)
{
    RunResult refused = failed();
    refused.status = "NoOpenDvc";
    // `failed` brings a message along; it is cleared so that only the holder follows the status.
    refused.message.reset();
    refused.inUse = "ttyUSB0 (WB0002) is in use by process 4242 (t728k-station)";
    EXPECT_EQ(resultText(std::vector{refused}),
              "WB0002  Zelkoran WireBridge  failed: NoOpenDvc, ttyUSB0 (WB0002) is in use by process 4242 (t728k-station)  2.0 s\n");
}

TEST(ResultText, ShowsTheControlCharactersAnAdapterOrABootLoaderSentEscaped)
{
    // Each text has a different control character, and each must come out as \x and two digits:
    // the line feed as \x0a, the carriage return as \x0d. A raw one would break the row or move
    // the terminal's cursor.
    RunResult odd = failed();
    odd.adapter.serial = "WB\x1b[2K";
    odd.adapter.description = "Zelkoran\rBridge";
    odd.status = "Error\x1b]0;title\x07";
    odd.message = "line\nbreak";
    EXPECT_EQ(resultText(std::vector{odd}),
              "WB\\x1b[2K  Zelkoran\\x0dBridge  failed: Error\\x1b]0;title\\x07, message \"line\\x0abreak\"  2.0 s\n");
}

// Failures are named even when there are none, as in the second line, while cancelled runs appear
// only if there were some.
TEST(ResultSummary, CountsFlashedAndFailedAndCancelledOnlyWhenAny)
{
    EXPECT_EQ(summaryLine(std::vector{flashed(), failed(), flashed()}), "2 flashed, 1 failed\n");
    EXPECT_EQ(summaryLine(std::vector{flashed(), cancelled(), cancelled()}), "1 flashed, 0 failed, 2 cancelled\n");
}

}  // namespace
