// The user's state folder and the computer's name as Windows gives them.
#include "platform/host/Host.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Sets LOCALAPPDATA for one test, and puts back what was there.
class LocalAppDataSetTo {
public:
    explicit LocalAppDataSetTo(const std::filesystem::path& value)
    {
        // The wide functions keep characters that the process's code page cannot express. The
        // value is copied before _wputenv_s changes the environment.
        if (const wchar_t* before = _wgetenv(L"LOCALAPPDATA"))
            earlier = before;
        _wputenv_s(L"LOCALAPPDATA", value.c_str());
    }
    // On Windows, setting a variable to an empty value removes it, so L"" restores the unset
    // state.
    ~LocalAppDataSetTo() { _wputenv_s(L"LOCALAPPDATA", earlier ? earlier->c_str() : L""); }
    LocalAppDataSetTo(const LocalAppDataSetTo&) = delete;
    LocalAppDataSetTo& operator=(const LocalAppDataSetTo&) = delete;

private:
    std::optional<std::wstring> earlier;
};

TEST(UserStateFolder, IsLocalAppDataWithItsCharactersBeyondAscii)
{
    // The u8 prefix makes the path convert from UTF-8, whatever the code page is.
    const std::filesystem::path folder(u8"C:\\Users\\Jürgen Größ\\AppData\\Local");
    const LocalAppDataSetTo variable(folder);
    const auto found = userStateFolder();
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(found)) << std::get<std::string>(found);
    EXPECT_EQ(std::get<std::filesystem::path>(found), folder);
}

TEST(UserStateFolder, IsTheKnownFolderWhereTheVariableIsNoAbsolutePath)
{
    // A relative value stands in for an unusable one. The folder found instead depends on the
    // account running the test, so only its being absolute is checked.
    const LocalAppDataSetTo variable(L"AppData");
    const auto found = userStateFolder();
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(found)) << std::get<std::string>(found);
    EXPECT_TRUE(std::get<std::filesystem::path>(found).is_absolute());
}

TEST(ComputerName, IsTheComputersName)
{
    const auto name = computerName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
}

}  // namespace
