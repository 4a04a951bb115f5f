// The station window's command line: the database from --db, or from T728K_DB; the
// ports from --ports, or from T728K_STATION_PORTS; no line from T728K_LINE.
#include "stationwindow/Options.h"
#include "tests/support/RowName.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

struct DatabaseChoice {
    const char* given;
    std::initializer_list<const char*> arguments;
    const char* environment;  // T728K_DB, or nullptr for none
    const char* expected;     // the database, or nullptr for none
};

const DatabaseChoice DatabaseChoices[] = {
    {"no database", {}, nullptr, nullptr},
    {"a database on the command line", {"--db", "dbname=factory"}, nullptr, "dbname=factory"},
    {"a database from the environment", {"fw.ccy"}, "host=db dbname=factory", "host=db dbname=factory"},
    {"the command line over the environment", {"--db=dbname=line2"}, "dbname=factory", "dbname=line2"},
};

class StationDatabaseOption : public ::testing::TestWithParam<DatabaseChoice> {
protected:
    void TearDown() override { ::unsetenv("T728K_DB"); }
};

TEST_P(StationDatabaseOption, TakesTheDatabaseFromTheCommandLineOrTheEnvironment)
{
    const DatabaseChoice& row = GetParam();
    if (row.environment)
        ::setenv("T728K_DB", row.environment, 1);
    else
        ::unsetenv("T728K_DB");
    std::vector<const char*> argv{"t728k-station"};
    argv.insert(argv.end(), row.arguments);

    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());

    ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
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
    argv.insert(argv.end(), row.arguments);

    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());

    if (row.refused) {
        ASSERT_TRUE(std::holds_alternative<StationEarlyExit>(parsed));
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).text, row.refused);
        EXPECT_EQ(std::get<StationEarlyExit>(parsed).status, StationUsage);
        EXPECT_TRUE(std::get<StationEarlyExit>(parsed).toStandardError);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<StationOptions>(parsed)) << std::get<StationEarlyExit>(parsed).text;
    EXPECT_EQ(std::get<StationOptions>(parsed).ports.text(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Station, StationPortsOption, ::testing::ValuesIn(PortsChoices), RowName());

// A PC set up for a line would otherwise flash whatever file the station is given.
TEST(StationLine, AStationStartedForALineIsRefused)
{
    ::setenv("T728K_LINE", "3", 1);
    std::vector<const char*> argv{"t728k-station", "fw.ccy"};
    const auto parsed = parseStationCommandLine(static_cast<int>(argv.size()), argv.data());
    ::unsetenv("T728K_LINE");

    ASSERT_TRUE(std::holds_alternative<StationEarlyExit>(parsed));
    EXPECT_EQ(std::get<StationEarlyExit>(parsed).text,
              "t728k-station: T728K_LINE is set, and the station does not follow a line's releases: flash line 3's "
              "release with t728k-flash --line (see t728k-station --help)\n");
    EXPECT_EQ(std::get<StationEarlyExit>(parsed).status, StationUsage);
}

}  // namespace
