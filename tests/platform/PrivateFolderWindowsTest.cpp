// The station's private folder on Windows: the owner's SID and the access list read from
// the opened handle. Wine keeps a file's owner and access list as it was given them, but
// enforces neither, and makes no symbolic link or junction: the decision on what the
// system returns is tested on descriptors built here, and the folder on what wine keeps.
#include "platform/files/PrivateFolder.h"
#include "platform/files/UserAloneWindows.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

#include <aclapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A well-known SID, kept in a buffer of its own.
struct Sid {
    // SECURITY_MAX_SID_SIZE has room for any SID. The buffer keeps that full size although most
    // SIDs are shorter, which does no harm because a SID states its own length in its header.
    explicit Sid(WELL_KNOWN_SID_TYPE type)
    {
        DWORD length = SECURITY_MAX_SID_SIZE;
        bytes.resize(length);
        if (!CreateWellKnownSid(type, nullptr, bytes.data(), &length))
            throw std::runtime_error("no such well-known SID");
    }
    // Copies the SID, so the object does not depend on the buffer it came from. GetLengthSid reads
    // the length from the SID itself, so the pointer must lead to a valid one.
    explicit Sid(PSID sid)
        : bytes(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid))
    {
    }
    // Points into `bytes`, so it is good only as long as this object lives.
    PSID get() { return bytes.data(); }

    std::vector<BYTE> bytes;
};

struct Entry {
    BYTE type;  // ACCESS_ALLOWED_ACE_TYPE or ACCESS_DENIED_ACE_TYPE
    // Inheritance flags; 0 makes an entry that applies to the object alone and is not passed on.
    BYTE flags;
    ACCESS_MASK rights;
    WELL_KNOWN_SID_TYPE who;  // WinNullSid for the user of this process
};

// An access list of these entries.
class AccessList {
public:
    // Appends the entries in the order given and sorts nothing, so a row that wants a denial to
    // come first must list it first.
    explicit AccessList(const std::vector<Entry>& entries)
    {
        // An entry takes at most 76 bytes, 8 for header and mask and 68 for the longest SID, so
        // 1024 bytes hold 13 of them after the list's own 8-byte header. A longer list would make
        // the adding fail and throw.
        bytes.resize(1024);
        auto* list = reinterpret_cast<ACL*>(bytes.data());
        InitializeAcl(list, static_cast<DWORD>(bytes.size()), ACL_REVISION);
        for (const Entry& entry : entries) {
            // The SID may go at the end of each round, because adding an entry copies it into the
            // list.
            Sid who = entry.who == WinNullSid ? Sid(thisUserAlone().user()) : Sid(entry.who);
            const BOOL added = entry.type == ACCESS_ALLOWED_ACE_TYPE
                                   ? AddAccessAllowedAceEx(list, ACL_REVISION, entry.flags, entry.rights, who.get())
                                   : AddAccessDeniedAceEx(list, ACL_REVISION, entry.flags, entry.rights, who.get());
            if (!added)
                throw std::runtime_error("cannot add an access entry");
        }
    }
    ACL* get() { return reinterpret_cast<ACL*>(bytes.data()); }

private:
    std::vector<BYTE> bytes;
};

// The enumeration has no value for the user running the process, so the null SID's value is
// borrowed for it. A row therefore cannot name the null SID itself.
constexpr WELL_KNOWN_SID_TYPE TheUser = WinNullSid;
constexpr BYTE Allow = ACCESS_ALLOWED_ACE_TYPE;
constexpr BYTE Deny = ACCESS_DENIED_ACE_TYPE;
// Passed on to the files and folders made inside. This is not INHERITED_ACE, which marks an entry
// that was itself received from the folder above, as in the last case of the table.
constexpr BYTE Inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct SecurityCase {
    const char* given;
    WELL_KNOWN_SID_TYPE owner;
    // Hands over a null pointer as the list. Windows takes a missing list as full access for
    // everyone, whereas a list without entries grants nobody anything.
    bool noAccessList;
    std::vector<Entry> entries;
    const char* refusal;  // what the reason begins with; nullptr where the user is alone
};

// What counts is who may change the object: others may read, but not write, append or alter the
// access list. The system and the administrators may hold full access, yet the administrators are
// refused as owner. An entry marked inherit-only does not apply to the object itself, so it is no
// ground for a refusal.
const std::vector<SecurityCase> SecurityCases = {
    {"what this program makes: the user alone", TheUser, false, {{Allow, Inherited, FILE_ALL_ACCESS, TheUser}}, nullptr},
    {"a profile's folder: the user, the system and the administrators", TheUser, false,
     {{Allow, Inherited, FILE_ALL_ACCESS, TheUser}, {Allow, Inherited, FILE_ALL_ACCESS, WinLocalSystemSid},
      {Allow, Inherited, FILE_ALL_ACCESS, WinBuiltinAdministratorsSid}},
     nullptr},
    {"everyone may read", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, 0, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, WinWorldSid}}, nullptr},
    {"everyone is denied writing", TheUser, false,
     {{Deny, 0, FILE_GENERIC_WRITE, WinWorldSid}, {Allow, 0, FILE_ALL_ACCESS, TheUser}}, nullptr},
    {"writing passed on only to what is made inside", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, Inherited | INHERIT_ONLY_ACE, FILE_ALL_ACCESS, WinCreatorOwnerSid}},
     nullptr},
    {"the owner's rights, where the owner is the user", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, WinCreatorOwnerRightsSid}}, nullptr},
    {"another owner", WinBuiltinUsersSid, false, {{Allow, 0, FILE_ALL_ACCESS, TheUser}}, "its owner is S-1-5-32-545"},
    {"owned by the administrators, as an elevated program makes it", WinBuiltinAdministratorsSid, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}}, "its owner is S-1-5-32-544"},
    {"no access list", TheUser, true, {}, "it has no access list: anyone may write it"},
    {"everyone may write", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, 0, FILE_GENERIC_WRITE, WinWorldSid}}, "S-1-1-0"},
    {"the users may append", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, 0, FILE_APPEND_DATA, WinBuiltinUsersSid}}, "S-1-5-32-545"},
    {"the authenticated users may change the access list", TheUser, false,
     {{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, 0, WRITE_DAC, WinAuthenticatedUserSid}}, "S-1-5-11"},
    {"everyone has everything, inherited from the folder above", TheUser, false,
     {{Allow, INHERITED_ACE, GENERIC_ALL, WinWorldSid}}, "S-1-1-0"},
};

class ObjectSecurity : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(ObjectSecurity, IsTheUsersAloneOrSaysWhoElse)
{
    const SecurityCase& row = GetParam();
    Sid owner = row.owner == TheUser ? Sid(thisUserAlone().user()) : Sid(row.owner);
    AccessList list(row.entries);
    // Judges an owner and a list held in memory, so the result does not hang on what the file
    // system keeps or enforces.
    const auto problem = notForUserAlone(owner.get(), row.noAccessList ? nullptr : list.get(), thisUserAlone().user());
    if (!row.refusal)
        EXPECT_EQ(problem, std::nullopt);
    else
        EXPECT_TRUE(problem && problem->find(row.refusal) != std::string::npos) << problem.value_or("none");
}

INSTANTIATE_TEST_SUITE_P(Windows, ObjectSecurity, ::testing::ValuesIn(SecurityCases), RowName());

// A folder for the station's copies under a scratch base, as the program opens it.
class PrivateFolderOnWindows : public ::testing::Test {
protected:
    // Throws instead of asserting, because the fatal assertions of GoogleTest can be used only in
    // functions that return void.
    PrivateFolder opened() const
    {
        auto folder = PrivateFolder::open(scratch.path(), std::filesystem::path("t728k-upl") / "releases");
        if (const auto* problem = std::get_if<std::string>(&folder))
            throw std::runtime_error(*problem);
        // The folder sits inside the variant and is not itself the returned variable, so without
        // the move it would not be moved out on return.
        return std::move(std::get<PrivateFolder>(folder));
    }
    // Gives everyone the right to write `path`, as a careless copy or share would.
    static void letEveryoneWrite(const std::filesystem::path& path)
    {
        // The user's own entry stays in the list, so the right given to everyone is the only
        // ground for a refusal.
        AccessList list({{Allow, 0, FILE_ALL_ACCESS, TheUser}, {Allow, 0, FILE_GENERIC_WRITE, WinWorldSid}});
        // The protected flag keeps the folder above from adding its inheritable entries, so the
        // object has just these two. The cast is needed because the function takes a pointer to
        // non-const text. A failed assertion leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, list.get(), nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }

    ScratchFolder scratch;
};

TEST_F(PrivateFolderOnWindows, MakesItsFoldersAndFilesTheUsersAloneAndReadsBackWhatItReplaced)
{
    const PrivateFolder folder = opened();
    ASSERT_TRUE(folder.replace("line-3.json", "the copy"));
    const auto read = folder.read("line-3.json", 64);
    // Two kinds of text must be told apart here: a plain string is the reason for a refusal, while
    // an optional string is the content, empty where there is no such file.
    ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<std::optional<std::string>>(read), "the copy");
    EXPECT_EQ(std::get<std::optional<std::string>>(folder.read("line-4.json", 64)), std::nullopt);

    // What wine keeps of what was made: the user's SID as the owner, the user alone in the list.
    for (const auto& made : {scratch.path() / "t728k-upl", folder.path(), folder.path() / "line-3.json"}) {
        // Owner and list will point into the descriptor the system allocates, so neither may be
        // used once that is freed.
        PSID owner = nullptr;
        ACL* list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(made.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &list, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // A check that does not end the test, so the descriptor below is freed even when it fails.
        EXPECT_EQ(notForUserAlone(owner, list, thisUserAlone().user()), std::nullopt) << made.string();
        LocalFree(descriptor);
    }
    EXPECT_EQ(folder.remove("line-3.json"), std::nullopt);
    EXPECT_EQ(std::get<std::optional<std::string>>(folder.read("line-3.json", 64)), std::nullopt);
}

TEST_F(PrivateFolderOnWindows, RefusesACopyOrAFolderThatOthersMayWrite)
{
    {
        // The inner block ends this folder object's life before the access list of the folder
        // above it is changed.
        const PrivateFolder folder = opened();
        ASSERT_TRUE(folder.replace("line-3.json", "the copy"));
        letEveryoneWrite(folder.path() / "line-3.json");
        const auto read = folder.read("line-3.json", 64);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << "a copy others may write is no copy";
        EXPECT_NE(std::get<std::string>(read).find("is not for this user alone (S-1-1-0"), std::string::npos)
            << std::get<std::string>(read);
    }
    // Only the upper folder is opened to others, and the entries are not passed on to "releases".
    // The refusal must name the upper one, which shows that opening looks at each level and not
    // just the last.
    letEveryoneWrite(scratch.path() / "t728k-upl");
    const auto folder = PrivateFolder::open(scratch.path(), std::filesystem::path("t728k-upl") / "releases");
    ASSERT_TRUE(std::holds_alternative<std::string>(folder));
    EXPECT_NE(std::get<std::string>(folder).find("t728k-upl is not for this user alone"), std::string::npos)
        << std::get<std::string>(folder);
}

TEST_F(PrivateFolderOnWindows, RefusesAFileInPlaceOfAFolder)
{
    // Made by the standard library, not by PrivateFolder, so opened() must also accept an existing
    // folder that has the user as its owner.
    std::filesystem::create_directories(scratch.path() / "t728k-upl");
    { const PrivateFolder made = opened(); }
    // Works only because nothing was written into the folder: std::filesystem::remove does not
    // take away a directory with content.
    std::filesystem::remove(scratch.path() / "t728k-upl" / "releases");
    // Made with the program's own security for new files, so that being a file is the only thing
    // wrong with it. CREATE_NEW would fail if the folder were still there.
    const HANDLE file = CreateFileW((scratch.path() / "t728k-upl" / "releases").c_str(), GENERIC_WRITE, 0,
                                    thisUserAlone().forNew(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Opened with no sharing, so the handle must be closed before PrivateFolder looks at the same
    // path.
    CloseHandle(file);
    const auto folder = PrivateFolder::open(scratch.path(), std::filesystem::path("t728k-upl") / "releases");
    ASSERT_TRUE(std::holds_alternative<std::string>(folder));
    EXPECT_NE(std::get<std::string>(folder).find("releases is not a folder: remove it"), std::string::npos)
        << std::get<std::string>(folder);
}

TEST_F(PrivateFolderOnWindows, RefusesACopyThatIsALink)
{
    const PrivateFolder folder = opened();
    // The target is a proper copy in the same folder, so a refusal can be due only to the link.
    ASSERT_TRUE(folder.replace("elsewhere.json", "another's"));
    const std::filesystem::path link = folder.path() / "line-3.json";
    // Wine's answers yes and makes nothing.
    if (!CreateSymbolicLinkW(link.c_str(), (folder.path() / "elsewhere.json").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no symbolic link here";
    const auto read = folder.read("line-3.json", 64);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << "read through the link";
    EXPECT_NE(std::get<std::string>(read).find("is a symbolic link or junction: remove it"), std::string::npos)
        << std::get<std::string>(read);
}

}  // namespace
