/*
 * Works out who this process's user is, builds the security attributes that give new files and
 * folders to that user, and judges what is already there. The constructor reads the user's SID
 * from the process token and leaves a descriptor that points into the object's own buffers. For an
 * opened object, handleNotForUserAlone fetches the owner and access list and hands them to
 * notForUserAlone, which returns the first objection as text, or nullopt. A problem in judging
 * comes back as such a text, while a failure to build the descriptor throws.
 */
#include "platform/files/UserAloneWindows.h"
#include "platform/widetext/WideText.h"

#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>

namespace {

// Any of these lets its holder change what the object holds, or who may.
constexpr ACCESS_MASK WriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                                    WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

// Those who may write whatever this user owns anyway, or who stand for its owner.
bool mayWrite(PSID sid, PSID owner, PSID user)
{
    // The owner-rights SID stands for whoever owns the object, so it counts as the user only where
    // the owner is the user.
    return EqualSid(sid, user) || isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
           (isWellKnown(sid, WinCreatorOwnerRightsSid) && EqualSid(owner, user));
}

}  // namespace

UserAlone::UserAlone()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw std::runtime_error("no access to this process's token");
    DWORD length = 0;
    // This call is expected to fail: it only reports the size needed. If it reports none, length
    // stays 0 and the read below counts as failed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    std::vector<BYTE> information(length);
    const bool read = length && GetTokenInformation(token, TokenUser, information.data(), length, &length);
    // Closed before the result is looked at, so that the throw below leaves no handle open.
    CloseHandle(token);
    if (!read)
        throw std::runtime_error("the system names no user for this process");
    const PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
    // The SID lies inside `information`, which goes when the constructor returns, so its bytes are
    // copied. The descriptor keeps pointers to this copy and to accessList: neither buffer may be
    // resized once it is set up.
    userSid.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));

    // One entry: the user, everything, passed on to what is made inside a folder.
    accessList.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + userSid.size());
    // ACCESS_ALLOWED_ACE already counts the SID's first four bytes as SidStart, so the size above
    // is four more than needed: a 28-byte SID gets 8 + 12 + 28 = 48 bytes and uses 44.
    auto* list = reinterpret_cast<ACL*>(accessList.data());
    if (!InitializeAcl(list, static_cast<DWORD>(accessList.size()), ACL_REVISION) ||
        !AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user()) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, user(), FALSE) || !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        throw std::runtime_error("cannot describe a file for this user alone");
    attributes = {sizeof attributes, &descriptor, FALSE};
}

UserAlone& thisUserAlone()
{
    // If the constructor throws, nothing is kept and the next call tries again.
    static UserAlone alone;
    return alone;
}

std::string sidText(PSID sid)
{
    wchar_t* text = nullptr;
    std::string named = "an unreadable SID";
    if (ConvertSidToStringSidW(sid, &text)) {
        named = narrowed(text);
        LocalFree(text);
    }
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    // For an account that cannot be looked up, the text stays the plain SID.
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        named += " (" + (domainLength ? narrowed(domain) + "\\" : std::string()) + narrowed(name) + ")";
    return named;
}

std::optional<std::string> notForUserAlone(PSID owner, const ACL* dacl, PSID user)
{
    // The owner comes first because an owner can rewrite the access list, whatever it says now.
    if (!owner || !EqualSid(owner, user))
        return "its owner is " + (owner ? sidText(owner) : std::string("no one")) + ", not this user";
    if (!dacl)
        return std::string("it has no access list: anyone may write it");
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(dacl), index, &entry))
            return std::string("its access list cannot be read");
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            // The callback entry has the plain one's layout; its condition may hold.
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            // Reading by others is no objection: a mask of 0x120089 (generic read) shares no bit
            // with WriteRights, while 0x1301BF (modify) does and is refused unless mayWrite
            // accepts its SID.
            if ((allowed->Mask & WriteRights) != 0 && !mayWrite(sid, owner, user))
                return sidText(sid) + " may write it";
        } else if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                   header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
                   header->AceType == ACCESS_ALLOWED_COMPOUND_ACE_TYPE) {
            return "its access list grants in a way this program does not read (entry type " +
                   std::to_string(header->AceType) + ")";
        }
        // Denials and audit entries take nothing away from the user's being alone.
    }
    return std::nullopt;
}

std::optional<std::string> handleNotForUserAlone(HANDLE handle, PSID user)
{
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its owner and access list cannot be read (" + systemReason(error) + ")";
    auto problem = notForUserAlone(owner, dacl, user);
    // Owner and list point into the descriptor, so it is freed only after they are judged;
    // `problem` holds its own text.
    LocalFree(descriptor);
    return problem;
}
