// What the default exception display shows: the full stop rule, and which
// exceptions show their message.
#include "form/ExceptionMessage.h"
#include "form/FrameworkError.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct FullStopCase {
    const char* given;
    const char* message;
    const char* shown;
};

void PrintTo(const FullStopCase& row, std::ostream* out)
{
    *out << row.given;
}

class DisplayedMessageRule : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(DisplayedMessageRule, AppendsAFullStopAfterALastByteThatSortsAfterIt)
{
    EXPECT_EQ(DisplayedMessage(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    WhenTheMessageEndsIn, DisplayedMessageRule,
    ::testing::Values(FullStopCase{"a letter", "Cannot open", "Cannot open."},
                      FullStopCase{"a digit", "Value must be between 1 and 2147483647",
                                   "Value must be between 1 and 2147483647."},
                      FullStopCase{"a full stop already", "Done.", "Done."},
                      FullStopCase{"nothing, being empty", "", ""},
                      FullStopCase{"an exclamation mark, which sorts before", "Stop!", "Stop!"},
                      FullStopCase{"a hyphen, just before", "a-b-", "a-b-"},
                      FullStopCase{"a slash, just after", "path/", "path/."},
                      FullStopCase{"a blank", "trailing ", "trailing "},
                      FullStopCase{"a byte above 0x7F", "Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F."}),
    RowName());

TEST(ExceptionMessage, IsAFrameworkErrorsMessageByTheRuleAndEmptyForAnyOther)
{
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(RangeError("Value must be between 1 and 2147483647"))),
              "Value must be between 1 and 2147483647.");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(FrameworkError("Done."))), "Done.");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::runtime_error("not the framework's"))), "");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(42)), "");
}

}  // namespace
