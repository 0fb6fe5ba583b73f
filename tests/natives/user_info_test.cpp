// The account natives and the access-control native. What Wine implements (tokens, SIDs, account
// look-ups, ShellExecute, security descriptors) is called for real; what it only stubs (the net
// functions, the LSA rights, the logon token, the ACLs it keeps as mode bits) is checked through doubles
// that the natives' bindings are pointed at: the step table of the user creation, the rights' counted
// strings, the list of access entries built before it is written.
#include <windows.h>

#include <aclapi.h>
#include <lmcons.h>
#include <lmaccess.h>
#include <lmerr.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "acl_handling_natives.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "stdout_capture.h"
#include "user_info_natives.h"
#include "utf8_text.h"

using namespace testing_support;

namespace {

// JNI descriptors of the natives called here: the argument types in parentheses, then the return
// type. kAddUser, for instance, takes five strings and two booleans and returns a string, and
// kAddAce takes the object, five booleans, an int kind and an account.
constexpr char kUserInfo[] = "Win32UserInfo";
constexpr char kAddUser[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/lang/String;";
constexpr char kDelete[] = "(Ljava/lang/String;Ljava/lang/String;)I";
constexpr char kAccountName[] = "(Ljava/lang/String;Z)Ljava/lang/String;";
constexpr char kProfileDirectory[] = "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";
constexpr char kSetRight[] = "(Ljava/lang/String;Ljava/lang/String;Z)Z";
constexpr char kExecuteElevated[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z";
constexpr char kAddAce[] = "(Ljava/lang/String;ZZZZZILjava/lang/String;)Z";

// The process token's user as a SID text, read here on its own.
std::wstring processUserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return L"";
    OwnedHandle token(opened);
    // 4096 bytes hold a TOKEN_USER with its SID. On any failure the function gives an empty text,
    // which the first test guards with ASSERT_FALSE.
    std::vector<BYTE> buffer(4096);
    DWORD bytes = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), DWORD(buffer.size()), &bytes)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"";
    // ConvertSidToStringSidW allocates the text with LocalAlloc. OwnedLocal frees it on return,
    // after the return statement has already copied it into the wstring.
    OwnedLocal held(text);
    return text;
}

// The user's account name and domain, looked up here on their own.
void processUserAccount(std::wstring& name, std::wstring& domain) {
    wchar_t user[256] = L"";
    wchar_t userDomain[256] = L"";
    DWORD userChars = 256;
    DWORD domainChars = 256;
    SID_NAME_USE use{};
    PSID sid = nullptr;
    // The SID goes through its text form, so the look-up uses the same SID text the natives are
    // given; names and domains are read into buffers of 256 characters.
    ConvertStringSidToSidW(processUserSid().c_str(), &sid);
    OwnedLocal held(sid);
    LookupAccountSidW(nullptr, sid, user, &userChars, userDomain, &domainChars, &use);
    name = user;
    domain = userDomain;
}

class UserInfo : public NativesVm {
protected:
    // Both test hooks are cleared, so the next test starts with no doubles and no replaced
    // security write unless it installs its own.
    void TearDown() override {
        setUserAccountFunctionsForTesting(nullptr);
        setSecurityWriteForTesting(nullptr);
        NativesVm::TearDown();
    }

    // Each helper wraps one native's call, and text() turns the returned Java string into a wide
    // string. As the tests show, these natives report failure as a text that begins with a space,
    // such as " 1337".
    std::wstring accountName(jvalue sid, bool nameOnly) {
        return text(callObject(kUserInfo, "getAccountName0", kAccountName, {sid, boolArg(nameOnly)}));
    }
    std::wstring profileDirectory(jvalue sid, jvalue password) {
        return text(callObject(kUserInfo, "getUserProfileDirectory0", kProfileDirectory, {sid, password}));
    }
    // addUser always passes the same password, comment and group comment; UserInfoDoubles checks
    // them on the fields its netUserAdd and netLocalGroupAdd doubles record.
    std::wstring addUser(jvalue user, jvalue group, bool createGroup, bool failIfExists) {
        return text(callObject(kUserInfo, "addUser0", kAddUser,
                               {user, str(L"secret"), str(L"a comment"), group, str(L"group comment"),
                                boolArg(createGroup), boolArg(failIfExists)}));
    }
    bool setRight(jvalue account, jvalue right, bool add) {
        return callBoolean(kUserInfo, "setLsaAccountRight0", kSetRight, {account, right, boolArg(add)});
    }
    // The argument order follows kAddAce: the object name, whether it is a registry key, the four
    // access flags, the kind, then the account, which is null for the kinds that name their own
    // trustee.
    bool addAce(jvalue object, bool registryKey, bool read, bool write, bool execute, bool all, jint kind,
                jvalue account) {
        return callBoolean("ACLHandling", "addACE", kAddAce,
                           {object, boolArg(registryKey), boolArg(read), boolArg(write), boolArg(execute),
                            boolArg(all), intArg(kind), account});
    }
};

// ---- What Wine implements, for real ----

// Wine's user is an elevated administrator: the SID of the process token, elevation type 2 (full),
// member of Administrators (544); a group the token lacks is no membership.
TEST_F(UserInfo, CurrentUserIsAnElevatedAdministrator) {
    const std::wstring sid = processUserSid();
    ASSERT_FALSE(sid.empty());
    EXPECT_EQ(text(callObject(kUserInfo, "getUserSid0", "()Ljava/lang/String;", {})), sid);
    EXPECT_EQ(callInt(kUserInfo, "getElevationType0", "()I", {}), 2);
    EXPECT_TRUE(callBoolean(kUserInfo, "isMemberOfGroup0", "(I)Z", {intArg(DOMAIN_ALIAS_RID_ADMINS)}));
    // Account Operators (548): no group of the Wine user's token.
    EXPECT_FALSE(callBoolean(kUserInfo, "isMemberOfGroup0", "(I)Z", {intArg(DOMAIN_ALIAS_RID_ACCOUNT_OPS)}));
}

TEST_F(UserInfo, AccountNamesBySid) {
    std::wstring user;
    std::wstring domain;
    processUserAccount(user, domain);
    ASSERT_FALSE(user.empty());
    // The service accounts keep their NT AUTHORITY prefix even in name-only form, while
    // Administrators loses its ".\" prefix, so each SID is tried in both modes where the two
    // differ.
    struct Case {
        std::wstring sid;
        bool nameOnly;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"S-1-5-19", false, L"NT AUTHORITY\\LocalService"},
        {L"S-1-5-19", true, L"NT AUTHORITY\\LocalService"},
        {L"S-1-5-18", true, L"NT AUTHORITY\\System"},
        {L"S-1-5-20", false, L"NT AUTHORITY\\NetworkService"},
        {L"S-1-5-32-544", false, L".\\Administrators"},
        {L"S-1-5-32-544", true, L"Administrators"},
        {processUserSid(), false, domain + L"\\" + user},
        {processUserSid(), true, user},
        // ERROR_INVALID_SID from the conversion.
        {L"no sid", false, L" 1337"},
    };
    for (const Case& c : cases) {
        // narrow gives the SID's UTF-8 form, so a failure names the case it came from.
        SCOPED_TRACE(narrow(c.sid) + (c.nameOnly ? " name only" : ""));
        EXPECT_EQ(accountName(str(c.sid), c.nameOnly), c.expected);
    }
}

// The service accounts have no profile; Wine's logon token is a dummy that has none either.
TEST_F(UserInfo, ProfileDirectoryErrors) {
    // S-1-5-18 with an empty password and S-1-5-20 with a null one give the same reply, so a null
    // password is no failure of its own.
    EXPECT_EQ(profileDirectory(str(L"S-1-5-18"), str(L"")), L" no user account");
    EXPECT_EQ(profileDirectory(str(L"S-1-5-20"), nullArg()), L" no user account");
    EXPECT_EQ(profileDirectory(str(L"no sid"), str(L"")), L" could not convert sid 1337");
    EXPECT_EQ(profileDirectory(str(processUserSid()), str(L"password")), L" could not get user profile dir 6");
}

// Wine runs a "runas" request directly: the program leaves its marker.
TEST_F(UserInfo, ExecuteElevatedRunsTheProgram) {
    const fs::path folder = freshDir("user_info_elevated");
    const fs::path marker = folder / "marker.txt";
    // The third argument is the working folder, so cmd's relative marker.txt lands in folder.
    ASSERT_TRUE(callBoolean(kUserInfo, "executeElevated0", kExecuteElevated,
                            {str(L"cmd.exe"), str(L"/c echo elevated> marker.txt"), str(folder.wstring()),
                             intArg(SW_HIDE)}));
    // The program runs on its own: its line is awaited, not its end.
    std::string written;
    // Polls every 100 ms for up to 30 s. rfind at position 0 is a starts-with test, so a file that
    // is still empty or partly written keeps the loop going.
    for (int waited = 0; waited < 30000 && written.rfind("elevated", 0) != 0; waited += 100) {
        Sleep(100);
        if (fs::exists(marker)) written = readFile(marker);
    }
    // Only the first 8 bytes are compared, since echo ends the line after the text.
    EXPECT_EQ(written.substr(0, 8), "elevated");
    // A program path that does not exist makes the native return false; the parameters and the
    // folder may be null.
    EXPECT_FALSE(callBoolean(kUserInfo, "executeElevated0", kExecuteElevated,
                             {str((folder / "missing.exe").wstring()), nullArg(), nullArg(), intArg(SW_HIDE)}));
}

TEST_F(UserInfo, AddAceOnRealObjects) {
    const fs::path folder = freshDir("user_info_acl");
    const fs::path file = folder / "file.txt";
    writeFile(file, "x");
    // The key name carries the process ID, so concurrent test processes use distinct keys.
    const std::wstring key = L"Software\\tvktest_acl_" + std::to_wstring(GetCurrentProcessId());
    OwnedKey made;
    ASSERT_EQ(createKey(made, HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    EXPECT_TRUE(addAce(str(file.wstring()), false, true, false, false, false, 0, nullArg()));
    EXPECT_TRUE(addAce(str(folder.wstring()), false, true, true, true, false, 1, nullArg()));
    // The registry key is named in the CURRENT_USER form that the named-security functions take.
    // Kind 3 takes its trustee from the account argument, here the process user's SID text.
    EXPECT_TRUE(addAce(str(L"CURRENT_USER\\" + key), true, false, false, false, true, 3, str(processUserSid())));
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// A missing object is reported with its whole name in the 8-bit code page's form (a wide "%S" of
// printf stopped at the euro sign, a letter beyond Latin-1), and nothing is written.
TEST_F(UserInfo, AddAceOnAMissingObjectPrintsItsName) {
    // The name holds e acute and the euro sign, so its 8-bit form differs from UTF-8. Only the
    // folder exists; the file is never created.
    const fs::path missing = freshDir("user_info_acl_missing") / L"caf\u00e9 \u20ac.txt";
    // Capture starts after the folders are made, so only the native's output reaches the file.
    // finish() restores descriptor 1 before the checks run.
    StdoutCapture capture(freshDir("user_info_acl_stdout") / "stdout.txt");
    const bool added = addAce(str(missing.wstring()), false, true, false, false, false, 0, nullArg());
    const std::string printed = capture.finish();
    EXPECT_FALSE(added);
    // narrow gives UTF-8. The 9-byte pattern (caf 3, e acute 2, space 1, euro 3) is then replaced
    // by its 6 single-byte form, so name becomes exactly what the native should print.
    std::string name = narrow(missing.wstring());
    // Code page 1252: e acute 0xE9, the euro sign 0x80.
    name.replace(name.find("caf\xc3\xa9 \xe2\x82\xac"), 9, "caf\xe9 \x80");
    EXPECT_EQ(printed, "GetNamedSecurityInfo Error 2 " + name + "\n");
}

// What Wine stubs is passed through as it answers: NetUserGetInfo level 23 fails with 2140 (after a
// NetUserAdd that succeeds), deleting an unknown user 2221, the LSA rights calls 0.
TEST_F(UserInfo, StubbedAccountFunctionsPassTheirCodesThrough) {
    // "3 2140" is the failing step with its code: NetUserAdd passes and NetUserGetInfo fails,
    // which is step 3 in the step table below.
    EXPECT_EQ(addUser(str(L"tvkuser"), nullArg(), false, false), L"3 2140");
    // The group is made twice, and any name reads as an existing group.
    EXPECT_EQ(addUser(str(L"tvkuser"), str(L"tvkgroup"), true, true), L"3 2140");
    EXPECT_EQ(addUser(str(L"tvkuser"), str(L"tvkgroup"), true, true), L"3 2140");
    EXPECT_EQ(addUser(str(L"tvkuser"), str(L"tvk_any_group"), false, false), L"3 2140");
    // The delete natives pass on the code their function answers: 0 for the group and 2221 for the
    // unknown user.
    EXPECT_EQ(callInt(kUserInfo, "deleteLocalGroup0", kDelete, {nullArg(), str(L"tvkgroup")}), 0);
    EXPECT_EQ(callInt(kUserInfo, "deleteUser0", kDelete, {nullArg(), str(L"tvk_no_such_user")}), 2221);
    EXPECT_TRUE(setRight(str(processUserSid()), str(L"SeServiceLogonRight"), true));
    EXPECT_TRUE(setRight(str(L"Administrators"), nullArg(), false));
}

// How many handles this process holds, from the system's handle table (Wine answers 0 to
// GetProcessHandleCount).
size_t openHandleCount() {
    // One entry of the table that NtQuerySystemInformation fills for kSystemHandleInformation.
    // processId is compared against the current process ID cut to 16 bits.
    struct HandleEntry {
        USHORT processId;
        USHORT creatorBackTraceIndex;
        UCHAR objectType;
        UCHAR attributes;
        USHORT value;
        void* object;
        ULONG grantedAccess;
    };
    // entries[1] marks where the run of count entries begins, right after count in the same
    // buffer.
    struct HandleTable {
        ULONG count;
        HandleEntry entries[1];
    };
    using QueryFunction = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
    // No size is asked for, since the length output is null. The buffer starts at 64 KiB and
    // doubles on each length mismatch (64, 128, 256 KiB and so on) until the whole table fits.
    std::vector<BYTE> buffer(1 << 16);
    LONG status = kInfoLengthMismatch;
    while (query && (status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), nullptr)) ==
                        kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    // Any other status gives 0. This includes a missing NtQuerySystemInformation, where status
    // stays at the mismatch value. The test's ASSERT_GT turns that 0 into a failure instead of a
    // match of 0 with 0.
    if (status != 0) return 0;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    size_t count = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].processId == USHORT(GetCurrentProcessId())) ++count;
    return count;
}

// The natives that Wine answers for real leave no handle behind (tokens, logon tokens, libraries' handles).
TEST_F(UserInfo, RepeatedCallsLeaveNoHandles) {
    const std::wstring sid = processUserSid();
    // callAll runs once before the baseline, so whatever the first calls open and keep is already
    // counted. Twenty more rounds follow, so even one handle per round would show as 20 more.
    const auto callAll = [&] {
        callObject(kUserInfo, "getUserSid0", "()Ljava/lang/String;", {});
        callInt(kUserInfo, "getElevationType0", "()I", {});
        callBoolean(kUserInfo, "isMemberOfGroup0", "(I)Z", {intArg(DOMAIN_ALIAS_RID_ADMINS)});
        accountName(str(sid), false);
        profileDirectory(str(sid), str(L"pw"));
        addUser(str(L"tvkuser"), str(L"tvkgroup"), true, false);
        setRight(str(sid), str(L"SeServiceLogonRight"), true);
    };
    callAll();
    const size_t before = openHandleCount();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 20; ++i) callAll();
    EXPECT_EQ(openHandleCount(), before);
}

// ---- Through doubles of the net, LSA and logon functions ----

// What the doubles answer and what they saw. One instance at a time: the doubles are plain functions.
struct NetDoubles {
    std::map<std::string, DWORD> status;  // by function name; absent: success
    // Written to NetUserAdd's parameter output only when its answer is a failure. The step table
    // sets 3, which appears as the last field of "2 2224 3".
    DWORD userAddParameter = 0;
    std::vector<std::string> calls;
    std::wstring userName;
    std::wstring password;
    std::wstring comment;
    DWORD userFlags = 0;
    DWORD userPrivilege = 0;
    std::wstring groupName;
    std::wstring groupComment;
    std::wstring memberSid;
    // Raised for each buffer a double hands out and lowered by netApiBufferFree; TearDown expects
    // it back at 0.
    int outstandingBuffers = 0;
    // Raised by a successful lsaOpenPolicy and lowered by lsaClose.
    int openPolicies = 0;
    std::wstring rightSeen;
    // The counted right string's Length and MaximumLength as received, both in bytes.
    USHORT rightLength = 0;
    USHORT rightMaximumLength = 0;
    // Stays -1 unless lsaRemoveAccountRights runs, so an add leaves -1 and a removal leaves 0 or
    // 1.
    int allRightsSeen = -1;
    std::wstring rightsAccountSid;
    ACCESS_MASK policyAccess = 0;
    // The name and domain that lookupAccountSid hands out; their lengths also decide its size
    // answer.
    std::wstring lookedUpName;
    std::wstring lookedUpDomain;
    std::wstring profileDirectory;
    std::wstring logonName;
    std::wstring logonDomain;
};
NetDoubles* doubles = nullptr;

// Every double goes through here. It logs the function name in calls, so tests can compare the
// exact order, and returns the mapped status or NERR_Success. doubles must point at live state
// before any native runs.
DWORD answer(const char* function) {
    doubles->calls.push_back(function);
    const auto found = doubles->status.find(function);
    return found == doubles->status.end() ? NERR_Success : found->second;
}

// Gives "(bad sid)" instead of failing, so a wrong SID shows up in the comparison.
std::wstring textOfSid(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"(bad sid)";
    OwnedLocal held(text);
    return text;
}

// The SID that netUserGetInfo reports for every new user; a successful addUser returns it first.
constexpr wchar_t kNewUserSid[] = L"S-1-5-21-1-2-3-1500";

DWORD WINAPI netLocalGroupAdd(const wchar_t*, DWORD level, BYTE* info, DWORD*) {
    EXPECT_EQ(level, 1u);
    const auto* group = reinterpret_cast<LOCALGROUP_INFO_1*>(info);
    doubles->groupName = group->lgrpi1_name;
    // A null comment is recorded as "(null)", so tests can tell it from an empty one.
    doubles->groupComment = group->lgrpi1_comment ? group->lgrpi1_comment : L"(null)";
    return answer("NetLocalGroupAdd");
}
// The group name recorded here is the one netLocalGroupAddMembers later expects to add to.
DWORD WINAPI netLocalGroupGetInfo(const wchar_t*, const wchar_t* group, DWORD level, BYTE** info) {
    EXPECT_EQ(level, 1u);
    doubles->groupName = group;
    const DWORD status = answer("NetLocalGroupGetInfo");
    // The buffer comes back either way, as the net functions may leave one behind.
    *info = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof(LOCALGROUP_INFO_1)));
    ++doubles->outstandingBuffers;
    return status;
}
DWORD WINAPI netApiBufferFree(void* buffer) {
    --doubles->outstandingBuffers;
    LocalFree(buffer);
    return NERR_Success;
}
DWORD WINAPI netUserAdd(const wchar_t*, DWORD level, BYTE* info, DWORD* parameter) {
    EXPECT_EQ(level, 1u);
    const auto* user = reinterpret_cast<USER_INFO_1*>(info);
    doubles->userName = user->usri1_name;
    doubles->password = user->usri1_password ? user->usri1_password : L"(null)";
    doubles->comment = user->usri1_comment ? user->usri1_comment : L"(null)";
    doubles->userFlags = user->usri1_flags;
    doubles->userPrivilege = user->usri1_priv;
    EXPECT_EQ(user->usri1_home_dir, nullptr);
    EXPECT_EQ(user->usri1_script_path, nullptr);
    const DWORD status = answer("NetUserAdd");
    // The parameter index is written only on failure, so a success leaves the caller's value as it
    // was.
    if (status != NERR_Success) *parameter = doubles->userAddParameter;
    return status;
}
// Level 23 carries the user's SID. The double builds one LocalAlloc block: the USER_INFO_23
// header, then a copy of kNewUserSid, with usri23_user_sid pointing into the block. A single
// netApiBufferFree therefore releases both.
DWORD WINAPI netUserGetInfo(const wchar_t*, const wchar_t* user, DWORD level, BYTE** info) {
    EXPECT_EQ(level, 23u);
    // The user asked for must be the one netUserAdd just recorded.
    EXPECT_EQ(doubles->userName, user);
    const DWORD status = answer("NetUserGetInfo");
    if (status != NERR_Success) return status;
    PSID sid = nullptr;
    ConvertStringSidToSidW(kNewUserSid, &sid);
    OwnedLocal held(sid);
    const DWORD sidBytes = GetLengthSid(sid);
    auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof(USER_INFO_23) + sidBytes));
    CopySid(sidBytes, buffer + sizeof(USER_INFO_23), sid);
    reinterpret_cast<USER_INFO_23*>(buffer)->usri23_user_sid = buffer + sizeof(USER_INFO_23);
    *info = buffer;
    ++doubles->outstandingBuffers;
    return status;
}
// The member is given by SID at level 0, one entry. Its text is kept so the test can check that it
// is kNewUserSid.
DWORD WINAPI netLocalGroupAddMembers(const wchar_t*, const wchar_t* group, DWORD level, BYTE* members, DWORD count) {
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(doubles->groupName, group);
    doubles->memberSid = textOfSid(reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0*>(members)->lgrmi0_sid);
    return answer("NetLocalGroupAddMembers");
}
// Server and name are kept as one text, with "(local)" for a null server, so one comparison checks
// both.
DWORD WINAPI netUserDel(const wchar_t* server, const wchar_t* name) {
    doubles->userName = std::wstring(server ? server : L"(local)") + L" " + name;
    return answer("NetUserDel");
}
DWORD WINAPI netLocalGroupDel(const wchar_t* server, const wchar_t* name) {
    doubles->groupName = std::wstring(server ? server : L"(local)") + L" " + name;
    return answer("NetLocalGroupDel");
}
// Checks that the native passes a null system name and zero-initialised object attributes, and
// records the access mask. On success it hands out the handle value that lsaClose later checks
// for.
NTSTATUS WINAPI lsaOpenPolicy(PLSA_UNICODE_STRING system, PLSA_OBJECT_ATTRIBUTES attributes, ACCESS_MASK access,
                              PLSA_HANDLE policy) {
    EXPECT_EQ(system, nullptr);
    const LSA_OBJECT_ATTRIBUTES zeroed{};
    EXPECT_EQ(memcmp(attributes, &zeroed, sizeof(zeroed)), 0);
    doubles->policyAccess = access;
    const DWORD status = answer("LsaOpenPolicy");
    if (status == 0) {
        *policy = reinterpret_cast<LSA_HANDLE>(0x1234);
        ++doubles->openPolicies;
    }
    return NTSTATUS(status);
}
// The right is read by Length in bytes, not up to a terminator, so a wrong Length shows as a wrong
// text. For example, Length 38 gives the 19 characters of SeServiceLogonRight.
void seeRight(PSID account, PLSA_UNICODE_STRING rights, ULONG count) {
    EXPECT_EQ(count, 1u);
    doubles->rightsAccountSid = textOfSid(account);
    doubles->rightLength = rights->Length;
    doubles->rightMaximumLength = rights->MaximumLength;
    doubles->rightSeen.assign(rights->Buffer, rights->Length / sizeof(wchar_t));
}
NTSTATUS WINAPI lsaAddAccountRights(LSA_HANDLE, PSID account, PLSA_UNICODE_STRING rights, ULONG count) {
    seeRight(account, rights, count);
    return NTSTATUS(answer("LsaAddAccountRights"));
}
NTSTATUS WINAPI lsaRemoveAccountRights(LSA_HANDLE, PSID account, BOOLEAN allRights, PLSA_UNICODE_STRING rights,
                                       ULONG count) {
    seeRight(account, rights, count);
    doubles->allRightsSeen = allRights;
    return NTSTATUS(answer("LsaRemoveAccountRights"));
}
NTSTATUS WINAPI lsaClose(LSA_HANDLE policy) {
    EXPECT_EQ(policy, reinterpret_cast<LSA_HANDLE>(0x1234));
    --doubles->openPolicies;
    return 0;
}
// Answers with the names the doubles hold, asking for more room as the system does.
BOOL WINAPI lookupAccountSid(const wchar_t*, PSID, wchar_t* name, DWORD* nameChars, wchar_t* domain,
                             DWORD* domainChars, SID_NAME_USE* use) {
    const DWORD status = answer("LookupAccountSidW");
    if (status != NERR_Success) {
        SetLastError(status);
        return FALSE;
    }
    const DWORD neededName = DWORD(doubles->lookedUpName.size() + 1);
    const DWORD neededDomain = DWORD(doubles->lookedUpDomain.size() + 1);
    // If either buffer is short, both needed sizes, terminator included, go back with
    // ERROR_INSUFFICIENT_BUFFER. A 9000-character name reports 9001 against a first buffer of
    // 8192, so the native must call again.
    if (*nameChars < neededName || *domainChars < neededDomain) {
        *nameChars = neededName;
        *domainChars = neededDomain;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // On success the counts exclude the terminator, unlike the sizes given back on failure.
    wcscpy(name, doubles->lookedUpName.c_str());
    wcscpy(domain, doubles->lookedUpDomain.c_str());
    *nameChars = neededName - 1;
    *domainChars = neededDomain - 1;
    *use = SidTypeUser;
    return TRUE;
}
BOOL WINAPI logonUser(const wchar_t* user, const wchar_t* domain, const wchar_t*, DWORD type, DWORD, HANDLE* token) {
    EXPECT_EQ(type, DWORD(LOGON32_LOGON_NETWORK));
    doubles->logonName = user;
    doubles->logonDomain = domain;
    const DWORD status = answer("LogonUserW");
    if (status != NERR_Success) {
        SetLastError(status);
        return FALSE;
    }
    // A real handle, so that closing it is a real close.
    *token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return TRUE;
}
// Uses the same two-call protocol: a short buffer gets the needed size including the terminator,
// and on success *chars is left as given.
BOOL WINAPI getUserProfileDirectory(HANDLE, wchar_t* directory, DWORD* chars) {
    const DWORD needed = DWORD(doubles->profileDirectory.size() + 1);
    if (*chars < needed) {
        *chars = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    wcscpy(directory, doubles->profileDirectory.c_str());
    return TRUE;
}

// The initialisation is positional, so this order must follow the member order of
// UserAccountFunctions.
const UserAccountFunctions kAllDoubles = {
    netLocalGroupAdd, netLocalGroupGetInfo, netApiBufferFree, netUserAdd, netUserGetInfo, netLocalGroupAddMembers,
    netUserDel, netLocalGroupDel, lsaOpenPolicy, lsaAddAccountRights, lsaRemoveAccountRights, lsaClose,
    lookupAccountSid, logonUser, getUserProfileDirectory,
};

class UserInfoDoubles : public UserInfo {
protected:
    // doubles points at this fixture's state before the hook is installed. Tests later edit single
    // members of functions and reset it from kAllDoubles, which stays whole.
    void SetUp() override {
        UserInfo::SetUp();
        doubles = &state;
        functions = kAllDoubles;
        setUserAccountFunctionsForTesting(&functions);
    }
    void TearDown() override {
        // Checked after every test, so a path that skips netApiBufferFree or lsaClose fails even
        // where the test itself does not look.
        EXPECT_EQ(state.outstandingBuffers, 0) << "net buffers left unfreed";
        EXPECT_EQ(state.openPolicies, 0) << "policies left open";
        doubles = nullptr;
        UserInfo::TearDown();
    }
    NetDoubles state;
    UserAccountFunctions functions{};
};

// The steps of the user creation with the codes the functions answer.
TEST_F(UserInfoDoubles, AddUserStepTable) {
    struct Case {
        const char* label;
        const wchar_t* group;
        bool createGroup;
        bool failIfExists;
        std::map<std::string, DWORD> status;
        std::wstring expected;
        std::vector<std::string> calls;
    };
    // A success is the new user's SID, then, when there is a group, the group's SID and true or
    // false; true appears only where NetLocalGroupAdd succeeded. A failure is a step number, the
    // code and, for NetUserAdd, the parameter index, as in "2 2224 3".
    const std::wstring user = kNewUserSid;
    const std::wstring admins = L" S-1-5-32-544";
    const Case cases[] = {
        {"no group", nullptr, false, false, {}, user, {"NetUserAdd", "NetUserGetInfo"}},
        {"group created", L"Administrators", true, false, {}, user + admins + L" true",
         {"NetLocalGroupAdd", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        {"group exists 2223", L"Administrators", true, false, {{"NetLocalGroupAdd", NERR_GroupExists}},
         user + admins + L" false", {"NetLocalGroupAdd", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        {"alias exists 1379", L"Administrators", true, false, {{"NetLocalGroupAdd", ERROR_ALIAS_EXISTS}},
         user + admins + L" false", {"NetLocalGroupAdd", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        {"group exists, must not", L"Administrators", true, true, {{"NetLocalGroupAdd", NERR_GroupExists}}, L"1 2223",
         {"NetLocalGroupAdd"}},
        {"alias exists, must not", L"Administrators", true, true, {{"NetLocalGroupAdd", ERROR_ALIAS_EXISTS}}, L"1 1379",
         {"NetLocalGroupAdd"}},
        {"group not created", L"Administrators", true, false, {{"NetLocalGroupAdd", ERROR_ACCESS_DENIED}}, L"1 5",
         {"NetLocalGroupAdd"}},
        {"existing group", L"Administrators", false, false, {}, user + admins + L" false",
         {"NetLocalGroupGetInfo", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        {"group missing", L"tvk_nogroup", false, false, {{"NetLocalGroupGetInfo", NERR_GroupNotFound}}, L"6 2220",
         {"NetLocalGroupGetInfo"}},
        {"user exists", nullptr, false, false, {{"NetUserAdd", NERR_UserExists}}, L"2 2224 3", {"NetUserAdd"}},
        {"user not read", nullptr, false, false, {{"NetUserGetInfo", NERR_UserNotFound}}, L"3 2221",
         {"NetUserAdd", "NetUserGetInfo"}},
        {"not added", L"Administrators", false, false, {{"NetLocalGroupAddMembers", ERROR_ACCESS_DENIED}}, L"4 5",
         {"NetLocalGroupGetInfo", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        {"member already 1378", L"Administrators", false, false, {{"NetLocalGroupAddMembers", ERROR_MEMBER_IN_ALIAS}},
         user + admins + L" false",
         {"NetLocalGroupGetInfo", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
        // A group whose SID cannot be looked up leaves the result at the user's SID.
        {"group without sid", L"tvk_nogroup", true, false, {}, user,
         {"NetLocalGroupAdd", "NetUserAdd", "NetUserGetInfo", "NetLocalGroupAddMembers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case resets state in place, so doubles still points at it. userAddParameter 3 is
        // what a failing NetUserAdd reports.
        state = NetDoubles{};
        state.status = c.status;
        state.userAddParameter = 3;
        EXPECT_EQ(addUser(str(L"tvkuser"), c.group ? str(c.group) : nullArg(), c.createGroup, c.failIfExists),
                  c.expected);
        EXPECT_EQ(state.calls, c.calls);
        // Checked in each case too, so a leak is reported under the case's trace.
        EXPECT_EQ(state.outstandingBuffers, 0);
    }
    // The user's fields and the member added.
    EXPECT_EQ(state.userName, L"tvkuser");
    // state now holds only the last case, "group without sid", which is why the group name is
    // tvk_nogroup.
    EXPECT_EQ(state.password, L"secret");
    EXPECT_EQ(state.comment, L"a comment");
    EXPECT_EQ(state.userFlags, DWORD(UF_SCRIPT));
    EXPECT_EQ(state.userPrivilege, DWORD(USER_PRIV_USER));
    EXPECT_EQ(state.groupName, L"tvk_nogroup");
    EXPECT_EQ(state.groupComment, L"group comment");
    EXPECT_EQ(state.memberSid, kNewUserSid);
}

// Any one function missing: null, and nothing called.
TEST_F(UserInfoDoubles, AddUserWithAMissingFunctionGivesNull) {
    // Each entry pairs a member's name with its offset. The loop writes nullptr at that offset, so
    // each round has exactly one function missing and the rest come from kAllDoubles.
    const std::pair<const char*, size_t> members[] = {
        {"NetLocalGroupAdd", offsetof(UserAccountFunctions, netLocalGroupAdd)},
        {"NetLocalGroupGetInfo", offsetof(UserAccountFunctions, netLocalGroupGetInfo)},
        {"NetApiBufferFree", offsetof(UserAccountFunctions, netApiBufferFree)},
        {"NetUserAdd", offsetof(UserAccountFunctions, netUserAdd)},
        {"NetUserGetInfo", offsetof(UserAccountFunctions, netUserGetInfo)},
        {"NetLocalGroupAddMembers", offsetof(UserAccountFunctions, netLocalGroupAddMembers)},
    };
    for (const auto& [name, offset] : members) {
        SCOPED_TRACE(name);
        functions = kAllDoubles;
        *reinterpret_cast<void**>(reinterpret_cast<char*>(&functions) + offset) = nullptr;
        state.calls.clear();
        EXPECT_EQ(callObject(kUserInfo, "addUser0", kAddUser,
                             {str(L"tvkuser"), str(L"pw"), nullArg(), str(L"Administrators"), nullArg(),
                              boolArg(true), boolArg(false)}),
                  nullptr);
        // An empty call log shows the native checks every function it needs before it calls the
        // first one.
        EXPECT_TRUE(state.calls.empty());
    }
}

TEST_F(UserInfoDoubles, DeletingUsersAndGroups) {
    // The delete natives return the answers of NetUserDel and NetLocalGroupDel unchanged: 2221 and
    // 2220 here.
    state.status = {{"NetUserDel", NERR_UserNotFound}, {"NetLocalGroupDel", NERR_GroupNotFound}};
    EXPECT_EQ(callInt(kUserInfo, "deleteUser0", kDelete, {nullArg(), str(L"tvkuser")}), 2221);
    EXPECT_EQ(state.userName, L"(local) tvkuser");
    EXPECT_EQ(callInt(kUserInfo, "deleteLocalGroup0", kDelete, {str(L"\\\\host"), str(L"tvkgroup")}), 2220);
    EXPECT_EQ(state.groupName, L"\\\\host tvkgroup");
    state.status.clear();
    EXPECT_EQ(callInt(kUserInfo, "deleteUser0", kDelete, {nullArg(), str(L"tvkuser")}), 0);
    // With both delete functions gone, each native returns -1.
    functions.netUserDel = nullptr;
    functions.netLocalGroupDel = nullptr;
    EXPECT_EQ(callInt(kUserInfo, "deleteUser0", kDelete, {nullArg(), str(L"tvkuser")}), -1);
    EXPECT_EQ(callInt(kUserInfo, "deleteLocalGroup0", kDelete, {nullArg(), str(L"tvkgroup")}), -1);
}

// One right in a counted string; the all-rights flag exactly for a null right, on removal.
TEST_F(UserInfoDoubles, AccountRights) {
    struct Case {
        const char* label;
        const wchar_t* right;
        bool add;
        std::string call;
        int allRights;
    };
    const Case cases[] = {
        {"add", L"SeServiceLogonRight", true, "LsaAddAccountRights", -1},
        {"remove one", L"SeServiceLogonRight", false, "LsaRemoveAccountRights", 0},
        {"remove all", nullptr, false, "LsaRemoveAccountRights", 1},
        {"add empty", nullptr, true, "LsaAddAccountRights", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        state = NetDoubles{};
        EXPECT_TRUE(setRight(str(L"S-1-5-32-544"), c.right ? str(c.right) : nullArg(), c.add));
        EXPECT_EQ(state.calls, (std::vector<std::string>{"LsaOpenPolicy", c.call}));
        EXPECT_EQ(state.policyAccess, ACCESS_MASK(0x810));
        EXPECT_EQ(state.rightsAccountSid, L"S-1-5-32-544");
        const std::wstring right = c.right ? c.right : L"";
        EXPECT_EQ(state.rightSeen, right);
        // Length counts bytes without the terminator and MaximumLength counts them with it.
        // SeServiceLogonRight's 19 characters give 38 and 40; a null right gives 0 and 2.
        EXPECT_EQ(state.rightLength, right.size() * 2);
        EXPECT_EQ(state.rightMaximumLength, right.size() * 2 + 2);
        EXPECT_EQ(state.allRightsSeen, c.allRights);
        EXPECT_EQ(state.openPolicies, 0);
    }
    // An account name is looked up; a failing call or policy is false.
    state = NetDoubles{};
    EXPECT_TRUE(setRight(str(L"Administrators"), str(L"SeBatchLogonRight"), true));
    EXPECT_EQ(state.rightsAccountSid, L"S-1-5-32-544");
    state.status = {{"LsaAddAccountRights", 0xC0000034}};
    EXPECT_FALSE(setRight(str(L"Administrators"), str(L"SeBatchLogonRight"), true));
    state.status = {{"LsaOpenPolicy", 0xC0000022}};
    EXPECT_FALSE(setRight(str(L"Administrators"), str(L"SeBatchLogonRight"), true));
    state.calls.clear();
    // An unknown name fails before LsaOpenPolicy, so nothing is logged.
    EXPECT_FALSE(setRight(str(L"tvk_no_such_account"), str(L"SeBatchLogonRight"), true));
    EXPECT_TRUE(state.calls.empty());
    // A missing lsaClose alone is enough to refuse the call before any function runs.
    functions.lsaClose = nullptr;
    EXPECT_FALSE(setRight(str(L"Administrators"), str(L"SeBatchLogonRight"), true));
    EXPECT_TRUE(state.calls.empty());
}

// A right longer than a counted string holds (32766 characters) is refused before the policy is opened;
// the longest that fits goes through whole.
TEST_F(UserInfoDoubles, RightTooLongForACountedStringIsFalse) {
    // 32767 characters need a Length of 65534 bytes, and MaximumLength needs 2 more, 65536, which
    // a USHORT cannot hold. 32766 characters give 65532 and 65534, the largest that fit.
    EXPECT_FALSE(setRight(str(L"S-1-5-32-544"), str(std::wstring(32767, L'r')), true));
    EXPECT_FALSE(setRight(str(L"S-1-5-32-544"), str(std::wstring(40000, L'r')), false));
    EXPECT_TRUE(state.calls.empty());
    // The right arrives with all its characters, so none were cut to make it fit.
    EXPECT_TRUE(setRight(str(L"S-1-5-32-544"), str(std::wstring(32766, L'r')), true));
    EXPECT_EQ(state.rightSeen.size(), 32766u);
    EXPECT_EQ(state.rightMaximumLength, 65534);
}

// Long texts compared by length and start, so that a failure stays readable.
::testing::AssertionResult sameLongText(const std::wstring& actual, const std::wstring& expected) {
    // On a mismatch only the sizes and the first 40 characters are printed, which keeps texts
    // thousands of characters long out of the log.
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.size() << " characters \"" << narrow(actual.substr(0, 40))
                                         << "...\" instead of " << expected.size() << " characters \""
                                         << narrow(expected.substr(0, 40)) << "...\"";
}

// Names and domains longer than the first buffers (8192 characters) come back whole.
TEST_F(UserInfoDoubles, LongNamesAndDomainsComeBackWhole) {
    // 9000 and 7000 characters, with a profile path over 9000, so each native needs a second call
    // after the size answer.
    state.lookedUpName = std::wstring(9000, L'n');
    state.lookedUpDomain = std::wstring(7000, L'd');
    state.profileDirectory = L"C:\\users\\" + std::wstring(9000, L'p');
    const std::wstring sid = L"S-1-5-21-1-2-3-1500";
    EXPECT_TRUE(sameLongText(accountName(str(sid), false), state.lookedUpDomain + L"\\" + state.lookedUpName));
    EXPECT_TRUE(sameLongText(accountName(str(sid), true), state.lookedUpName));
    EXPECT_TRUE(sameLongText(profileDirectory(str(sid), str(L"pw")), state.profileDirectory));
    // The logon double saw the looked-up name and domain, so the profile path is reached through
    // LookupAccountSidW and then LogonUserW.
    EXPECT_TRUE(sameLongText(state.logonName, state.lookedUpName));
    EXPECT_TRUE(sameLongText(state.logonDomain, state.lookedUpDomain));
    // An empty domain, and a built-in group, are the local ".".
    state.lookedUpDomain = L"";
    EXPECT_TRUE(sameLongText(accountName(str(sid), false), L".\\" + state.lookedUpName));
    EXPECT_TRUE(sameLongText(profileDirectory(str(sid), str(L"pw")), state.profileDirectory));
    EXPECT_TRUE(sameLongText(state.logonDomain, L"."));
    state.lookedUpDomain = L"BUILTIN";
    EXPECT_TRUE(sameLongText(accountName(str(L"S-1-5-32-545"), false), L".\\" + state.lookedUpName));
    // A long user and group name reach the net functions whole.
    const std::wstring user(10000, L'u');
    const std::wstring group(10000, L'g');
    EXPECT_TRUE(sameLongText(addUser(str(user), str(group), true, false), std::wstring(kNewUserSid)));
    EXPECT_TRUE(sameLongText(state.userName, user));
    EXPECT_TRUE(sameLongText(state.groupName, group));
}

// The logon and look-up failures with the last error of the failing call.
TEST_F(UserInfoDoubles, ProfileDirectoryFailures) {
    // A name is set, so only the injected status can make the look-up fail.
    state.lookedUpName = L"someone";
    state.status = {{"LookupAccountSidW", ERROR_NONE_MAPPED}};
    // The number at the end of the reply is the failing call's last error, 1332 here; accountName
    // gives only " 1332".
    EXPECT_EQ(profileDirectory(str(kNewUserSid), str(L"pw")), L" could not look up account name 1332");
    EXPECT_EQ(accountName(str(kNewUserSid), false), L" 1332");
    state.status = {{"LogonUserW", ERROR_LOGON_FAILURE}};
    EXPECT_EQ(profileDirectory(str(kNewUserSid), str(L"pw")), L" could not get token 1326");
    state.status.clear();
    functions.logonUser = nullptr;
    EXPECT_EQ(profileDirectory(str(kNewUserSid), str(L"pw")), L" could not get functions 127");
}

// Null texts give each native's failure value and reach no system function.
TEST_F(UserInfoDoubles, NullArgumentsGiveTheFailureValue) {
    // 87 is ERROR_INVALID_PARAMETER, the same value the delete natives return below.
    EXPECT_EQ(accountName(nullArg(), false), L" 87");
    EXPECT_EQ(profileDirectory(nullArg(), str(L"pw")), L" could not convert sid 87");
    EXPECT_EQ(callObject(kUserInfo, "addUser0", kAddUser,
                         {nullArg(), str(L"pw"), nullArg(), nullArg(), nullArg(), boolArg(false), boolArg(false)}),
              nullptr);
    EXPECT_FALSE(setRight(nullArg(), str(L"SeBatchLogonRight"), true));
    EXPECT_EQ(callInt(kUserInfo, "deleteUser0", kDelete, {nullArg(), nullArg()}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(callInt(kUserInfo, "deleteLocalGroup0", kDelete, {nullArg(), nullArg()}), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(callBoolean(kUserInfo, "executeElevated0", kExecuteElevated,
                             {nullArg(), nullArg(), nullArg(), intArg(SW_HIDE)}));
    EXPECT_FALSE(addAce(nullArg(), false, true, false, false, false, 0, nullArg()));
    // Kind 3 takes its trustee from the account, so a null account is refused just as a null
    // object is.
    EXPECT_FALSE(addAce(str(L"C:\\"), false, true, false, false, false, 3, nullArg()));
    // No double logged anything, so every null check comes before any system function is called.
    EXPECT_TRUE(state.calls.empty());
}

// ---- The access list built before it is written ----

struct WrittenAcl {
    // Counts the calls of the write hook, so a test can tell one write from none or two.
    int writes = 0;
    std::wstring objectName;
    SE_OBJECT_TYPE type = SE_UNKNOWN_OBJECT_TYPE;
    SECURITY_INFORMATION information = 0;
    // Each entry of the written DACL, as its SID text together with a copy of the ACE's header and
    // mask.
    std::vector<std::pair<std::wstring, ACCESS_ALLOWED_ACE>> entries;
};
WrittenAcl written;

// Installed through setSecurityWriteForTesting. It records the call and reads back the DACL, and
// expects owner, group and SACL to be null.
DWORD WINAPI recordAcl(wchar_t* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner, PSID group,
                       PACL dacl, PACL sacl) {
    ++written.writes;
    written.objectName = name;
    written.type = type;
    written.information = information;
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(sacl, nullptr);
    written.entries.clear();
    // A null DACL gives no entries. The SID is read in place from SidStart before the ACE is
    // copied, because the copy keeps only the SID's first DWORD.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        written.entries.emplace_back(textOfSid(const_cast<DWORD*>(&allowed->SidStart)), *allowed);
    }
    return ERROR_SUCCESS;
}

// The entries of an object's present list, as SID texts with their masks.
std::vector<std::wstring> presentTrustees(const std::wstring& name, SE_OBJECT_TYPE type) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::wstring> trustees;
    // If the read fails, the list is empty, and the expected count becomes 1.
    if (GetNamedSecurityInfoW(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return trustees;
    }
    OwnedLocal held(descriptor);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace))
            trustees.push_back(textOfSid(const_cast<DWORD*>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart)));
    }
    return trustees;
}

// Real objects are read for their present entries, while the write goes to recordAcl. Each case
// checks for one write of DACL information, containing the old entries plus one, with the new
// entry first.
TEST_F(UserInfo, AddAceBuildsOneInheritableGrant) {
    setSecurityWriteForTesting(recordAcl);
    const fs::path folder = freshDir("user_info_acl_built");
    const std::wstring key = L"Software\\tvktest_acl_built_" + std::to_wstring(GetCurrentProcessId());
    OwnedKey made;
    ASSERT_EQ(createKey(made, HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    const std::wstring keyName = L"CURRENT_USER\\" + key;
    struct Case {
        const char* label;
        jint kind;
        const wchar_t* account;
        bool read, write, execute, all;
        bool registryKey;
        DWORD mask;
        std::wstring trustee;
    };
    const std::wstring user = processUserSid();
    // Kinds 0 and 7 grant to S-1-1-0, kind 1 to S-1-5-11 and kind 5 to S-1-2-547. Kind 3 grants to
    // the given account, by SID text or by name. Each access flag adds its generic right to the
    // mask.
    const Case cases[] = {
        {"kind 0 read", 0, nullptr, true, false, false, false, false, GENERIC_READ, L"S-1-1-0"},
        {"kind 7 write", 7, nullptr, false, true, false, false, false, GENERIC_WRITE, L"S-1-1-0"},
        {"kind 1 execute", 1, nullptr, false, false, true, false, false, GENERIC_EXECUTE, L"S-1-5-11"},
        {"kind 3 by sid", 3, user.c_str(), true, true, true, true, false,
         GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL, user},
        {"kind 3 by name", 3, L"Administrators", false, false, false, true, true, GENERIC_ALL, L"S-1-5-32-544"},
        {"kind 5", 5, nullptr, true, false, false, false, true, GENERIC_READ, L"S-1-2-547"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The registry cases use the key's CURRENT_USER form with SE_REGISTRY_KEY; the others use
        // the folder with SE_FILE_OBJECT.
        const std::wstring name = c.registryKey ? keyName : folder.wstring();
        const SE_OBJECT_TYPE type = c.registryKey ? SE_REGISTRY_KEY : SE_FILE_OBJECT;
        // The present list is read before each case; recordAcl writes nothing back, so the count
        // still matches the list the native reads.
        const std::vector<std::wstring> before = presentTrustees(name, type);
        written = WrittenAcl{};
        EXPECT_TRUE(addAce(str(name), c.registryKey, c.read, c.write, c.execute, c.all, c.kind,
                           c.account ? str(c.account) : nullArg()));
        ASSERT_EQ(written.writes, 1);
        EXPECT_EQ(written.objectName, name);
        EXPECT_EQ(written.type, type);
        EXPECT_EQ(written.information, SECURITY_INFORMATION(DACL_SECURITY_INFORMATION));
        // The present entries, and one more: ours, explicit, first.
        ASSERT_EQ(written.entries.size(), before.size() + 1);
        const auto& [trustee, entry] = written.entries.front();
        EXPECT_EQ(trustee, c.trustee);
        EXPECT_EQ(entry.Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // The new entry must be inherited by both sub-containers and objects.
        EXPECT_EQ(entry.Header.AceFlags, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
        EXPECT_EQ(entry.Mask, c.mask);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// A list that cannot be written is reported with its code.
DWORD WINAPI refuseAcl(wchar_t*, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) {
    // Answers ERROR_ACCESS_DENIED to every write, so the native's error line carries 5.
    return ERROR_ACCESS_DENIED;
}

TEST_F(UserInfo, AddAceReportsARefusedWrite) {
    setSecurityWriteForTesting(refuseAcl);
    const fs::path folder = freshDir("user_info_acl_refused");
    // This capture is finished before the second one starts, so each file holds one native call's
    // output.
    StdoutCapture capture(freshDir("user_info_acl_refused_stdout") / "stdout.txt");
    const bool added = addAce(str(folder.wstring()), false, true, false, false, false, 0, nullArg());
    const std::string printed = capture.finish();
    EXPECT_FALSE(added);
    EXPECT_EQ(printed, "SetNamedSecurityInfo Error 5\n");
    // An account that is no SID text and no name gives no trustee: false, nothing printed.
    StdoutCapture second(freshDir("user_info_acl_refused_stdout2") / "stdout.txt");
    // An unknown account name with kind 3 returns false before any write, and prints nothing.
    EXPECT_FALSE(addAce(str(folder.wstring()), false, true, false, false, false, 3, str(L"tvk_no_such_account")));
    EXPECT_EQ(second.finish(), "");
}

}  // namespace
