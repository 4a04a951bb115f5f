// What stations wrote, shown on a terminal: control characters escaped, letters kept.
#include "runs/ShownText.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

struct ShownCase {
    const char* given;
    // A std::string, because a text may contain a zero byte: that row gives the length 4 itself,
    // since conversion from a plain literal would stop after the "a".
    std::string text;
    std::string shown;
};

const ShownCase ShownCases[] = {
    {"plain words stay", "Memory Flashed", "Memory Flashed"},
    {"letters of other scripts stay", "Prüfplatz Ø 東京 🙂", "Prüfplatz Ø 東京 🙂"},
    {"an escape sequence that clears the line", "\x1b[2K\rflashed", "\\x1b[2K\\x0dflashed"},
    {"a line break and a tab", "a\nb\tc", "a\\x0ab\\x09c"},
    {"a zero byte and delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
    {"a C1 control in UTF-8", "a\xc2\x9b" "2Jb\xc2\x85", "a\\u009b2Jb\\u0085"},
    {"a lone C1 byte that some terminals take for CSI", "a\x9b" "2J", "a\\x9b2J"},
    {"a Latin-1 letter that is not UTF-8", "Ger\xe4t", "Ger\\xe4t"},
    {"a sequence cut short at the end", "ab\xe6\x9d", "ab\\xe6\\x9d"},
    {"an overlong form of escape", "\xc0\x9b", "\\xc0\\x9b"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
};

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, EscapesWhatATerminalWouldObeyAndKeepsTheLetters)
{
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Printable, ShownText, ::testing::ValuesIn(ShownCases), RowName());

}  // namespace
