// The digit routines: how a byte goes out and how a read-back pair comes in.
#include "tests/support/Conversation.h"
#include "upload/Session.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace {

class HexDigits : public ::testing::Test {
protected:
    // The sum is made as an int and the cast keeps its low eight bits. "a7" gives 16 * 10 + 7 =
    // 167, which is 0xA7.
    static uint8_t decode(const char* pair)
    {
        return static_cast<uint8_t>(16 * Session::HexDigitValue(pair[0]) + Session::HexDigitValue(pair[1]));
    }
    static std::string encode(uint8_t b) { return {Session::HexHighDigit(b), Session::HexLowDigit(b)}; }
};

TEST_F(HexDigits, EveryByteGoesOutAsTwoLowerCaseDigitsAndComesBackInEitherCase)
{
    // Counts in an int, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b <= 0xFF; ++b) {
        const std::string expected = hexByte(static_cast<uint8_t>(b));
        std::string upper = expected;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(encode(static_cast<uint8_t>(b)), expected) << "byte " << b;
        ASSERT_EQ(decode(expected.c_str()), b) << expected;
        ASSERT_EQ(decode(upper.c_str()), b) << upper;
    }
}

struct ReadBackPair {
    const char* pair;
    uint8_t byte;
};

TEST_F(HexDigits, ReadBackPairsDecodeInEightBitsWithTwentyForOtherCharacters)
{
    // Besides the space, the characters that are no digits sit right next to the valid ranges in
    // ASCII: / and : around 0 to 9, @ and G around A to F, ` and g around a to f. A range check
    // off by one would show here.
    const ReadBackPair rows[] = {
        {"a7", 0xA7}, {"A7", 0xA7}, {"aF", 0xAF}, {"Af", 0xAF}, {"0f", 0x0F}, {"00", 0x00}, {"ff", 0xFF},
        {"g0", 0x40},  // 20 * 16 = 320, wrapped
        {"0g", 0x14},  // 20
        {"gg", 0x54},  // 20 * 16 + 20 = 340, wrapped
        {"fg", 0x04},  // 15 * 16 + 20 = 260, wrapped
        {"G0", 0x40}, {"/0", 0x40}, {":0", 0x40}, {"@0", 0x40}, {"`0", 0x40}, {" 0", 0x40},
    };
    for (const ReadBackPair& row : rows)
        EXPECT_EQ(decode(row.pair), row.byte) << '"' << row.pair << '"';
}

}  // namespace
