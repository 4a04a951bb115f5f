// Windows' answer to a file mode of 0600 or 0700: a security descriptor whose owner is
// the user and whose access list lets no one else write. Those made here grant the user
// alone (and are protected from the folder's inheritable entries); those found are judged
// by their owner and access list, as the system gives them for an opened handle.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class UserAlone {
public:
    // For the user of this process; throws std::runtime_error where the system gives no user.
    UserAlone();
    UserAlone(const UserAlone&) = delete;
    UserAlone& operator=(const UserAlone&) = delete;

    PSID user() const { return userSid.data(); }
    // For CreateFileW and CreateDirectoryW: what they make is the user's alone.
    SECURITY_ATTRIBUTES* forNew() { return &attributes; }

private:
    mutable std::vector<BYTE> userSid;
    std::vector<BYTE> accessList;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

// This process's, made on first use.
UserAlone& thisUserAlone();

// Why an object owned by `owner` under the access list `dacl` (null: no list, anyone may
// do anything) is not for `user` alone, if it is not. The system (LocalSystem) and the
// Administrators may write, as root may on POSIX; an entry that only passes on to what
// is made inside grants nothing here.
std::optional<std::string> notForUserAlone(PSID owner, const ACL* dacl, PSID user);

// The same, for what `handle` opened: its owner and access list as the system gives them.
std::optional<std::string> handleNotForUserAlone(HANDLE handle, PSID user);

// A SID as text ("S-1-5-21-…"), with its account's name where the system knows it.
std::string sidText(PSID sid);
