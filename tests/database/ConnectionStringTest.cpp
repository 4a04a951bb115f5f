// A password in a connection string: never in a message, and a warning where one is given.
#include "database/ConnectionString.h"
#include "database/Database.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

// The secrets are fragments of the password, not the whole of it, since a message that quotes the
// string from the bad character on would hold only a part: s3cr%zzet is searched for as s3cr and
// as zzet.
struct RejectedCase {
    const char* given;
    std::string conninfo;
    std::vector<std::string> secrets;  // no message may hold any of these
};

// Each string breaks the syntax in or near the password, or in the host after it, so the parser's
// own complaint is likely to quote that place. Two fragments keep a quote sign, et' and et",
// because a bare et would also match inside ordinary words.
const RejectedCase RejectedCases[] = {
    {"a URI with a bad percent escape in the password", "postgresql://station:s3cr%zzet@db/runs", {"s3cr", "zzet"}},
    {"a URI with a zero byte in the password", "postgresql://station:s3cr%00et@db/runs", {"s3cr", "00et"}},
    {"a URI with the password badly escaped in its query", "postgresql://db/runs?password=s3cr%zzet", {"s3cr", "zzet"}},
    {"a URI repeated whole for its bad host", "postgresql://station:s3cret@[db/runs", {"s3cret"}},
    {"a key and value password with a stray quote", "host=db password='s3cr'et' user=x", {"s3cr", "et'"}},
    {"a key and value password cut by a blank", "host=db password=s3cr et", {"s3cr", "et\""}},
};

class RejectedConnectionString : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedConnectionString, SaysWhyWithoutThePassword)
{
    // No value would mean the string was accepted, so the assertion ends the test before the
    // problem is dereferenced.
    const auto problem = connectionStringProblem(GetParam().conninfo);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->empty());
    for (const std::string& secret : GetParam().secrets)
        EXPECT_EQ(problem->find(secret), std::string::npos) << *problem;
}

INSTANTIATE_TEST_SUITE_P(ConnectionString, RejectedConnectionString, ::testing::ValuesIn(RejectedCases), RowName());

TEST(ConnectionString, AConnectionThatFailsSaysWhyWithoutThePassword)
{
    // The value of sslmode is the password's own text. libpq rejects an unknown sslmode before it
    // contacts a server and quotes the value, so the message must still name the option while the
    // quoted value is masked.
    const auto connected = Database::connect("host=127.0.0.1 password=s3cr3t sslmode=s3cr3t");
    ASSERT_TRUE(std::holds_alternative<std::string>(connected));
    const std::string& problem = std::get<std::string>(connected);
    EXPECT_NE(problem.find("sslmode"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("s3cr3t"), std::string::npos) << problem;
}

TEST(ConnectionString, ShowsItselfWithItsPasswordMasked)
{
    // The password is masked as it is spelled in the string, with %40 still escaped, and user,
    // host and database stay readable.
    EXPECT_EQ(withoutPasswords("postgresql://station:s3cr%40et@db/runs", "postgresql://station:s3cr%40et@db/runs"),
              "postgresql://station:***@db/runs");
    // In the string itself the password is 's3 cr\'et'. The mask has to run over the blank and the
    // escaped quote up to the closing one, and the outer quotes stay.
    EXPECT_EQ(withoutPasswords("host=db password='s3 cr\\'et'", "host=db password='s3 cr\\'et'"),
              "host=db password='***'");
}

struct WarningCase {
    const char* given;
    std::string conninfo;
    bool warned;
};

// A string the parser rejects still earns the warning, while an empty password counts as none.
const WarningCase WarningCases[] = {
    {"a URI with a password", "postgresql://station:s3cret@db/runs", true},
    {"a URI with a password in its query", "postgresql://db/runs?password=s3cret", true},
    {"keys and values with a password", "host=db password=s3cret", true},
    {"a rejected one with a password", "postgresql://station:s3cr%zzet@db/runs", true},
    {"a URI without a password", "postgresql://station@db/runs", false},
    {"keys and values without a password", "host=db user=station dbname=runs", false},
    {"an empty password", "host=db password=''", false},
};

class PasswordGiven : public ::testing::TestWithParam<WarningCase> {};

TEST_P(PasswordGiven, EarnsAWarningPointingToThePasswordFile)
{
    const auto warning = passwordWarning(GetParam().conninfo);
    EXPECT_EQ(warning.has_value(), GetParam().warned);
    if (warning) {
        EXPECT_NE(warning->find("~/.pgpass"), std::string::npos) << *warning;
        // Every warned password here begins with s3cr, so one search covers all the rows.
        EXPECT_EQ(warning->find("s3cr"), std::string::npos) << *warning;
    }
}

INSTANTIATE_TEST_SUITE_P(ConnectionString, PasswordGiven, ::testing::ValuesIn(WarningCases), RowName());

}  // namespace
