// The user's state folder and the computer's name as POSIX gives them.
#include "platform/host/Host.h"
#include "tests/support/RowName.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// What the two variables hold and the folder that must follow. An unset variable and an empty one
// are different inputs, hence pointers that may be null.
struct StateFolderCase {
    const char* given;
    const char* xdgStateHome;  // nullptr: unset
    const char* home;          // nullptr: unset
    std::optional<std::string> folder;  // nullopt: none, with a reason
};

const StateFolderCase StateFolderCases[] = {
    {"XDG_STATE_HOME absolute", "/srv/state", "/home/op", "/srv/state"},
    {"XDG_STATE_HOME relative, which XDG ignores", "state", "/home/op", "/home/op/.local/state"},
    {"XDG_STATE_HOME empty", "", "/home/op", "/home/op/.local/state"},
    {"only HOME", nullptr, "/home/op", "/home/op/.local/state"},
    {"neither", nullptr, nullptr, std::nullopt},
};

// Sets or unsets a variable for one case, and puts back what was there.
class VariableForCase {
public:
    VariableForCase(const char* name, const char* value) : name(name)
    {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv or unsetenv.
        if (const char* before = std::getenv(name))
            earlier = before;
        // nullptr removes the variable, while "" sets it to an empty value; the 1 lets setenv
        // overwrite.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Runs when an ASSERT leaves the test early too, so one failed case does not change the
    // environment of the next.
    ~VariableForCase() { earlier ? ::setenv(name, earlier->c_str(), 1) : ::unsetenv(name); }
    VariableForCase(const VariableForCase&) = delete;
    VariableForCase& operator=(const VariableForCase&) = delete;

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object;
    // string literals do.
    const char* name;
    std::optional<std::string> earlier;
};

class UserStateFolder : public ::testing::TestWithParam<StateFolderCase> {};

TEST_P(UserStateFolder, FollowsXdgAndItsDefault)
{
    const StateFolderCase& row = GetParam();
    // Both objects need names: an unnamed temporary would restore its variable at the end of its
    // own statement, before userStateFolder() runs.
    const VariableForCase state("XDG_STATE_HOME", row.xdgStateHome);
    const VariableForCase home("HOME", row.home);
    const auto folder = userStateFolder();
    if (row.folder) {
        // The text after << is evaluated only when the check fails. The variant then holds the
        // reason as a string, so this std::get cannot throw.
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(folder)) << std::get<std::string>(folder);
        EXPECT_EQ(std::get<std::filesystem::path>(folder), *row.folder);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(folder));
        EXPECT_EQ(std::get<std::string>(folder), "neither XDG_STATE_HOME nor HOME is set");
    }
}

INSTANTIATE_TEST_SUITE_P(Host, UserStateFolder, ::testing::ValuesIn(StateFolderCases), RowName());

TEST(ComputerName, IsTheHostName)
{
    const auto name = computerName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
}

}  // namespace
