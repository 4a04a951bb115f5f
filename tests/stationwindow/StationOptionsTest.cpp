// The station window's command line: the database from --db, or from T728K_DB.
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

}  // namespace
