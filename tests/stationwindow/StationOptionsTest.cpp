// The station window's command line: the database from --db, or from T728K_DB; the
// ports from --ports, or from T728K_STATION_PORTS; the line from --line, or from
// T728K_LINE, and only with the database its releases are in; the driver from --driver.
#include "station/StationOptions.h"
#include "tests/support/RowName.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how the station's command line and environment turn into options, by running tables of
// rows through parseStationCommandLine. Each row sets or clears one environment variable, builds
// an argument list headed by the program's name, and expects either parsed options or an early
// exit with a usage error. The variables belong to the whole process, so each fixture clears its
// own after every row. The parser returns a variant, so a test establishes which alternative it
// holds before reading it.
struct DatabaseChoice {
    const char* given;
    std::initializer_list<const char*> arguments;
    const char* environment;  // T728K_DB, or nullptr for none
    const char* expected;     // the database, or nullptr for none
};

// The last row also covers the joined form: "--db=dbname=line2" has to be split at its first
// equals sign only, leaving "dbname=line2" as the value.
const DatabaseChoice DatabaseChoices[] = {
    {"no database", {}, nullptr, nullptr},
    {"a database on the command line", {"--db", "dbname=factory"}, nullptr, "dbname=factory"},
    {"a database from the environment", {"fw.ccy"}, "host=db dbname=factory", "host=db dbname=factory"},
    {"the command line over the environment", {"--db=dbname=line2"}, "dbname=factory", "dbname=line2"},
};

class StationDatabaseOption : public ::testing::TestWithParam<DatabaseChoice> {
protected:
    // Runs after a failed ASSERT too, so a row's variable doesn't reach the tests that follow.
    void TearDown() override { ::unsetenv("T728K_DB"); }
};

TEST_P(StationDatabaseOption, TakesTheDatabaseFromTheCommandLineOrTheEnvironment)
{
    const DatabaseChoice& row = GetParam();
    // The variable is cleared explicitly for a null entry, since the shell that runs the tests may
    // have set it.
    if (row.environment)
        ::setenv("T728K_DB", row.environment, 1);
    else
        ::unsetenv("T728K_DB");
    std::vector<const char*> argv{"t728k-station"};
    argv.insert(argv.end(), row.arguments);

    // The vector has no closing null pointer, unlike the argv of main, so the parser has to go by
    // the count alone.
    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());

    ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
    // A std::string can't be built from a null pointer, so "none" has to become nullopt first.
    const std::optional<std::string> expected = row.expected ? std::optional<std::string>(row.expected) : std::nullopt;
    EXPECT_EQ(std::get<StationOptions>(parsed).db, expected);
}

INSTANTIATE_TEST_SUITE_P(Station, StationDatabaseOption, ::testing::ValuesIn(DatabaseChoices), RowName());

struct PortsChoice {
    const char* given;
    std::initializer_list<const char*> arguments;
    const char* environment;            // T728K_STATION_PORTS, or nullptr for none
    const char* expected;               // the patterns as the top bar shows them; "" for every port
    const char* refused = nullptr;      // the usage error instead
};

// Spaces around the comma are dropped: "1-2.* , 1-3.1" comes back as "1-2.*,1-3.1". The refused
// rows have an empty pattern at the start and at the end of the list, and their messages name the
// source at fault, either the option or the variable.
const PortsChoice PortsChoices[] = {
    {"every port", {}, nullptr, ""},
    {"ports on the command line", {"--ports", "1-2.* , 1-3.1"}, nullptr, "1-2.*,1-3.1"},
    {"ports from the environment", {"fw.ccy"}, "2-*", "2-*"},
    {"the command line over the environment", {"--ports=1-4"}, "2-*", "1-4"},
    {"an empty pattern on the command line", {"--ports", ",1-4"}, nullptr, "",
     "t728k-station: --ports: an empty port pattern in \",1-4\" (see t728k-station --help)\n"},
    {"an empty pattern in the environment", {}, "1-4,", "",
     "t728k-station: T728K_STATION_PORTS: an empty port pattern in \"1-4,\" (see t728k-station --help)\n"},
};

class StationPortsOption : public ::testing::TestWithParam<PortsChoice> {
protected:
    // A refused value such as "1-4," left in the environment would make later parses fail as well.
    void TearDown() override { ::unsetenv("T728K_STATION_PORTS"); }
};

TEST_P(StationPortsOption, TakesThePortsFromTheCommandLineOrTheEnvironment)
{
    const PortsChoice& row = GetParam();
    if (row.environment)
        ::setenv("T728K_STATION_PORTS", row.environment, 1);
    else
        ::unsetenv("T728K_STATION_PORTS");
    std::vector<const char*> argv{"t728k-station"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());

    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());

    // In a refused row `expected` isn't looked at; the return below keeps the test from reading
    // options that the variant doesn't hold.
    if (row.refused) {
        ASSERT_TRUE(std::holds_alternative<StationEarlyExit>(parsed));
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).text, row.refused);
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).status, StationUsage);
        EXPECT_TRUE(std::get<StationEarlyExit>(parsed).toStandardError);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
    // Compares the patterns as text, so this checks their normalised form and order but not which
    // ports they match.
    EXPECT_EQ(std::get<StationOptions>(parsed).ports.text(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Station, StationPortsOption, ::testing::ValuesIn(PortsChoices), RowName());

// An `expected` of nullopt means "no line" only while `refused` is null; in a refused row it is
// just a filler.
struct LineChoiceRow {
    const char* given;
    std::vector<const char*> arguments;  // a vector: GCC 12 zeroes a row holding an initializer_list and a string
    const char* environment;             // T728K_LINE, or nullptr for none
    std::optional<LineChoice> expected;  // nullopt: no line
    const char* refused = nullptr;       // the usage error instead
};

constexpr const char* Factory = "dbname=factory";

// The values of LineChoice are the line, its database, the image file and whether that file is let
// through unreleased. The refused texts leave out the program's name and the help hint, which the
// test adds around them. "--unreleased" is refused unless both a line and an image come with it.
const LineChoiceRow LineChoiceRows[] = {
    {"no line", {"fw.ccy"}, nullptr, std::nullopt},
    {"a line from the environment", {"--db", Factory}, "3", LineChoice{"3", Factory}},
    {"the command line over the environment", {"--line", "4", "--db", Factory}, "3", LineChoice{"4", Factory}},
    {"the line's release as a file", {"--line", "4", "--db", Factory, "fw.ccy"}, nullptr,
     LineChoice{"4", Factory, "fw.ccy"}},
    {"a file let through", {"--line", "4", "--db", Factory, "--unreleased", "fw.ccy"}, nullptr,
     LineChoice{"4", Factory, "fw.ccy", true}},
    {"a line without a database", {}, "3", std::nullopt,
     "--line takes the database its releases are in: --db CONNINFO or T728K_DB"},
    {"a line without a name", {"--line", "", "--db", Factory}, nullptr, std::nullopt, "--line: a line's name cannot be empty or only white space"},
    {"nothing to let through", {"--line", "4", "--db", Factory, "--unreleased"}, nullptr, std::nullopt,
     "--unreleased takes --line and the IMAGE to let through"},
    {"no line to let through from", {"--db", Factory, "--unreleased", "fw.ccy"}, nullptr, std::nullopt,
     "--unreleased takes --line and the IMAGE to let through"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a row. Without it, a failure
// would show the struct's raw bytes.
void PrintTo(const LineChoiceRow& row, std::ostream* out)
{
    *out << row.given;
}

class StationLineOption : public ::testing::TestWithParam<LineChoiceRow> {
protected:
    // A line without a database is a usage error, so a T728K_LINE left behind would break later
    // tests that parse without one.
    void TearDown() override { ::unsetenv("T728K_LINE"); }
};

// T728K_DB is cleared before each row because the row without a database expects a refusal, and a
// database taken from the environment would satisfy the parser.
TEST_P(StationLineOption, TakesTheLineFromTheCommandLineOrTheEnvironmentWithItsDatabase)
{
    const LineChoiceRow& row = GetParam();
    ::unsetenv("T728K_DB");
    if (row.environment)
        ::setenv("T728K_LINE", row.environment, 1);
    else
        ::unsetenv("T728K_LINE");
    std::vector<const char*> argv{"t728k-station"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());

    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());

    if (row.refused) {
        ASSERT_TRUE(std::holds_alternative<StationEarlyExit>(parsed));
        // For the empty name this gives "t728k-station: --line: a line's name cannot be empty or
        // only white space (see t728k-station --help)" and a line end.
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).text,
                  std::string("t728k-station: ") + row.refused + " (see t728k-station --help)\n");
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).status, StationUsage);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
    const std::optional<LineChoice>& line = std::get<StationOptions>(parsed).line;
    // Has to be fatal: past this point both optionals are dereferenced, and they may be only if
    // they agree on holding a line.
    ASSERT_EQ(line.has_value(), row.expected.has_value());
    if (!line)
        return;
    // The fields are compared one by one, so a failure names the one that differs.
    EXPECT_EQ(line->line, row.expected->line);
    EXPECT_EQ(line->database, row.expected->database);
    EXPECT_EQ(line->imagePath, row.expected->imagePath);
    EXPECT_EQ(line->unreleased, row.expected->unreleased);
}

INSTANTIATE_TEST_SUITE_P(Station, StationLineOption, ::testing::ValuesIn(LineChoiceRows), RowName());

}  // namespace

TEST(StationDriverOption, TakesADriverAsT728kFlashDoes)
{
    // The elements of the braced list must share one type, so the case without a driver spells out
    // an empty std::optional<std::string>. It expects the option to stay unset when --driver isn't
    // given, not to be filled with a default name.
    for (const auto& [arguments, expected] :
         {std::pair{std::vector<const char*>{"t728k-station", "--driver", "sim"}, std::optional<std::string>("sim")},
          std::pair{std::vector<const char*>{"t728k-station"}, std::optional<std::string>()}}) {
        const auto parsed = parseStationCommandLine(static_cast<int>(arguments.size()), arguments.data());
        ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
        EXPECT_EQ(std::get<StationOptions>(parsed).driver, expected);
    }
}
