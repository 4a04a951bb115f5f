// Scans cut from what a scanner sends, in whatever pieces it comes, and checked: each
// row the pieces read and the scans or refusals they give.
#include "station/ScanText.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One row gives the reads in the order they arrive and the scans expected from all of them
// together. A `ScanRead` written with its text alone expects no refusal.
struct Splitting {
    const char* given;
    std::vector<std::string> reads;  // as the source delivered them
    std::vector<ScanRead> scans;
};

// Parentheses matter here: braces would pick the initializer-list constructor and make a string of
// two characters.
const std::string Longest(LongestScan, '7');

// Some literals are split because a hex escape swallows the hex digits after it: "\x7f01" would be
// one escape, not DEL and "01". An overlong scan is reported with its first 64 bytes, so the '8'
// of the 65-byte row is missing from the expected text.
const Splitting Splittings[] = {
    {"a scan ended by a line feed", {"PL0001\n"}, {{"PL0001"}}},
    {"a scan ended by a carriage return", {"PL0001\r"}, {{"PL0001"}}},
    {"CR LF ends one scan", {"PL0001\r\nPL0002\r\n"}, {{"PL0001"}, {"PL0002"}}},
    {"CR LF split across two reads", {"PL0001\r", "\nPL0002\r", "\n"}, {{"PL0001"}, {"PL0002"}}},
    {"a tab ends a scan", {"PL0001\tPL0002\t"}, {{"PL0001"}, {"PL0002"}}},
    {"a scan in pieces", {"PL", "00", "01\n"}, {{"PL0001"}}},
    {"nothing ended yet", {"PL0001"}, {}},
    {"LF CR is two endings", {"PL0001\n\r"}, {{"PL0001"}, {"", "empty"}}},
    {"an empty line", {"\n"}, {{"", "empty"}}},
    {"64 bytes", {Longest + "\n"}, {{Longest}}},
    {"65 bytes", {Longest + "8\n"}, {{Longest, "longer than 64 bytes"}}},
    {"far too long, in pieces", {Longest, Longest, "\nPL0001\n"},
     {{Longest, "longer than 64 bytes"}, {"PL0001"}}},
    {"an escape inside", {"PL\x1b[2J01\n"}, {{"PL\x1b[2J01", "a control character inside"}}},
    {"a DEL inside", {"PL\x7f" "01\n"}, {{"PL\x7f" "01", "a control character inside"}}},
    {"a C1 control inside", {"PL\xc2\x9b" "01\n"}, {{"PL\xc2\x9b" "01", "a control character inside"}}},
    {"letters of other scripts", {"\xc3\x9c" "B-7\n"}, {{"\xc3\x9c" "B-7"}}},
};

class ScanSplitting : public ::testing::TestWithParam<Splitting> {};

TEST_P(ScanSplitting, GivesTheScansAndRefusals)
{
    // One splitter serves the whole row, because a scan begun in one read may end in a later one:
    // "PL", "00", "01\n" make a single PL0001.
    ScanSplitter splitter;
    std::vector<ScanRead> scans;
    for (const std::string& read : GetParam().reads)
        for (ScanRead& scan : splitter.feed(read))
            scans.push_back(std::move(scan));
    // An assertion, so that the loop below cannot index past the expected scans.
    ASSERT_EQ(scans.size(), GetParam().scans.size());
    for (std::size_t at = 0; at < scans.size(); ++at) {
        EXPECT_EQ(scans[at].text, GetParam().scans[at].text) << "scan " << at;
        EXPECT_EQ(scans[at].refused, GetParam().scans[at].refused) << "scan " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ScanSplitting, ::testing::ValuesIn(Splittings), RowName());

struct Matching {
    const char* pattern;
    const char* scan;
    bool matches;
};

// The same 13 digits fail the first pattern and pass the last, whose second alternative must cover
// the whole text too.
const Matching Matchings[] = {
    {"PL[0-9]{4}", "PL0001", true},
    {"PL[0-9]{4}", "PL00012", false},  // the whole scan, not a part of it
    {"PL[0-9]{4}", "XPL0001", false},
    {"PL[0-9]{4}", "4006381333931", false},  // the box's barcode, not the module's label
    {"[A-Z]{2}\\d+|\\d{13}", "4006381333931", true},
};

TEST(SerialPattern, MatchesTheWholeScanOnly)
{
    for (const Matching& row : Matchings) {
        const auto pattern = SerialPattern::compile(row.pattern);
        // Checked first because `std::get` throws on the other alternative.
        ASSERT_TRUE(std::holds_alternative<SerialPattern>(pattern)) << row.pattern;
        EXPECT_EQ(std::get<SerialPattern>(pattern).matches(row.scan), row.matches) << row.pattern << " on " << row.scan;
    }
}

TEST(SerialPattern, RefusesWhatIsNoRegularExpression)
{
    // The bracket is left open. The check below compares just the start of the message, so what
    // follows it may vary.
    const auto pattern = SerialPattern::compile("PL[0-9");
    ASSERT_TRUE(std::holds_alternative<std::string>(pattern));
    EXPECT_TRUE(std::get<std::string>(pattern).starts_with("--serial-pattern PL[0-9 is no regular expression"));
}

}  // namespace
