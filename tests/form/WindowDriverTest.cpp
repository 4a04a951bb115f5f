// The one argument the main window reads, --driver, on every system.
#include "form/WindowDriver.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

// An empty choice means that no driver was named. It occurs both when the option is absent and
// when it is refused, so refused tells the two apart; rows that leave it out expect no problem.
struct ArgumentsCase {
    const char* given;
    std::vector<std::string> arguments;
    std::optional<std::string> choice;
    bool refused = false;
};

void PrintTo(const ArgumentsCase& row, std::ostream* out)
{
    *out << row.given;
}

// The option must match exactly or be followed by an equals sign, so "--drivers=sim" is passed
// over though it starts the same. The argument after a bare "--driver" is its value whatever it
// looks like, even "--help".
const ArgumentsCase ArgumentsCases[] = {
    {"none", {}, std::nullopt},
    {"others only", {"-style", "fusion", "T728K_01.ccy"}, std::nullopt},
    {"a name as the next argument", {"--driver", "sim"}, "sim"},
    {"a path after an equals sign", {"--driver=C:\\drivers\\ftd2xx.dll"}, "C:\\drivers\\ftd2xx.dll"},
    {"among others", {"-platform", "xcb", "--driver", "serial", "file"}, "serial"},
    {"given twice, the last", {"--driver=sim", "--driver", "d2xx"}, "d2xx"},
    {"an argument that looks like an option, as its value", {"--driver", "--help"}, "--help"},
    {"a longer option", {"--drivers=sim", "--driverless"}, std::nullopt},
    {"without a value at the end", {"--driver"}, std::nullopt, true},
    {"with an empty value", {"--driver="}, std::nullopt, true},
    {"with an empty next argument", {"--driver", ""}, std::nullopt, true},
};

class WindowArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowArguments, ChooseTheDriverOrSayWhyNot)
{
    const ArgumentsCase& row = GetParam();
    const DriverArgument read = ReadDriverArgument(row.arguments);
    EXPECT_EQ(read.choice, row.choice);
    // Only the presence of a problem is compared; its text, or an empty string when there is none,
    // just explains a failure.
    EXPECT_EQ(read.problem.has_value(), row.refused) << read.problem.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Given, WindowArguments, ::testing::ValuesIn(ArgumentsCases), RowName());

TEST(WindowDriver, ThatCannotBeLoadedIsToldAndOpensNoWindow)
{
    // argv takes writable char pointers, so the text lives in a local string that outlasts the
    // call. The count of 2 leaves out the closing null.
    std::string argument = "--driver=no-such-folder/no-such-driver";
    char program[] = "t728k-upl";
    char* argv[] = {program, argument.data(), nullptr};
    std::vector<std::string> told;
    EXPECT_FALSE(InstallWindowDriver(2, argv, [&](const std::string& reason) { told.push_back(reason); }));
    // This stops the test unless exactly one reason was told, since told[0] on an empty vector is
    // undefined.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("no-such-driver"), std::string::npos) << told[0];
}

TEST(WindowDriver, WithoutAValueIsToldAsSuch)
{
    char program[] = "t728k-upl";
    char option[] = "--driver";
    char* argv[] = {program, option, nullptr};
    std::vector<std::string> told;
    EXPECT_FALSE(InstallWindowDriver(2, argv, [&](const std::string& reason) { told.push_back(reason); }));
    ASSERT_EQ(told.size(), 1u);
    // The whole sentence is compared here, so a change to its wording or to the driver names it
    // lists must be made in this test too.
    EXPECT_EQ(told[0], "--driver needs a library: serial, sim, d2xx or a library's path");
}

}  // namespace
