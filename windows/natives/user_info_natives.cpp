/*
 * Answers the Win32UserInfo natives: questions on the current user's token, elevated launch, local
 * users and groups, SID and account-name look-ups, profile directories and LSA account rights.
 * Net, LSA and look-up functions come from accountFunctions: a test's table when one is set, else
 * a table bound once from netapi32.dll and advapi32.dll. Token functions are bound again on each
 * call. The string natives carry most failures inside the returned text: addUser0 gives a step
 * number and status codes, and the look-ups give a leading space, sometimes a message, and an
 * error code.
 */
#include "user_info_natives.h"

// lmcons.h first: the other net headers use its types.
#include <lmcons.h>

#include <lmaccess.h>
#include <lmerr.h>

#include <memory>
#include <string>
#include <vector>

#include "account_sid.h"
#include "java_values.h"
#include "owned_handles.h"
#include "process_environment.h"
#include "shell_binding.h"

namespace {

// The well-known service accounts, recognised by their exact SID texts.
struct ServiceAccount {
    const wchar_t* sid;
    const wchar_t* name;
};
// isServiceAccount compares these with an exact wcscmp, so a SID text that differs in case or has
// extra characters is not recognised. getAccountName0 answers these names without any look-up, and
// getUserProfileDirectory0 refuses these SIDs.
constexpr ServiceAccount kServiceAccounts[] = {
    {L"S-1-5-18", L"NT AUTHORITY\\System"},
    {L"S-1-5-19", L"NT AUTHORITY\\LocalService"},
    {L"S-1-5-20", L"NT AUTHORITY\\NetworkService"},
};
// The SID texts of the built-in local groups start so; their accounts are written with the domain ".".
constexpr wchar_t kBuiltinGroupPrefix[] = L"S-1-5-32-";
constexpr wchar_t kLocalDomain[] = L".";

// Account names, domains and profile directories are first asked for with this many characters.
constexpr DWORD kAccountChars = 8192;

// Step numbers of addUser0's error results.
constexpr int kStepCreateGroup = 1;
// The create-user step also carries the parameter index that NetUserAdd reported, as "2 status
// parameter". The other steps give "step status", and the SID-text step gives its number alone.
constexpr int kStepCreateUser = 2;
constexpr int kStepReadUser = 3;
constexpr int kStepAddMember = 4;
constexpr int kStepUserSidText = 5;
// The read-group step runs only when the group is not to be created, and before the user is
// created, so the step numbers do not follow the order the steps run in.
constexpr int kStepReadGroup = 6;

// The local policy is opened for this: POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES.
constexpr ACCESS_MASK kPolicyAccess = POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES;
// A counted string holds at most this many bytes, its terminator's two included.
constexpr size_t kCountedStringBytes = 0xFFFF;

// A null module gives null without calling GetProcAddress, so a library that is absent leaves
// every function from it unbound. The cast through void* turns the FARPROC into the wanted pointer
// type.
template <typename Function>
Function boundFunction(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Set by setUserAccountFunctionsForTesting. While it is non-null, accountFunctions returns this
// table and getUserProfileDirectory0 takes its profile function from it. Only the pointer is
// stored, so the table must outlive its use.
const UserAccountFunctions* replacedFunctions = nullptr;

// The system's functions, bound on first use and kept (netapi32.dll stays loaded with them); Userenv's
// profile function is bound for each call instead, since the library is loaded for that call only.
const UserAccountFunctions& systemFunctions() {
    // The lambda runs once per process under C++ static initialisation. A function missing at that
    // moment stays null for good, so each native checks the entries it needs before calling them.
    static const UserAccountFunctions functions = [] {
        HMODULE netapi = GetModuleHandleW(L"netapi32.dll");
        // GetModuleHandleW takes no reference, so netapi32.dll is loaded only when it is not
        // already present. advapi32.dll is only looked up among the loaded modules and never
        // loaded here.
        if (!netapi) netapi = loadSystemLibrary(L"netapi32.dll");
        HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
        UserAccountFunctions bound{};
        bound.netLocalGroupAdd = boundFunction<NetLocalGroupAddFunction>(netapi, "NetLocalGroupAdd");
        bound.netLocalGroupGetInfo = boundFunction<NetLocalGroupGetInfoFunction>(netapi, "NetLocalGroupGetInfo");
        bound.netApiBufferFree = boundFunction<NetApiBufferFreeFunction>(netapi, "NetApiBufferFree");
        bound.netUserAdd = boundFunction<NetUserAddFunction>(netapi, "NetUserAdd");
        bound.netUserGetInfo = boundFunction<NetUserGetInfoFunction>(netapi, "NetUserGetInfo");
        bound.netLocalGroupAddMembers = boundFunction<NetLocalGroupAddMembersFunction>(netapi, "NetLocalGroupAddMembers");
        bound.netUserDel = boundFunction<NetDeleteFunction>(netapi, "NetUserDel");
        bound.netLocalGroupDel = boundFunction<NetDeleteFunction>(netapi, "NetLocalGroupDel");
        bound.lsaOpenPolicy = boundFunction<LsaOpenPolicyFunction>(advapi, "LsaOpenPolicy");
        bound.lsaAddAccountRights = boundFunction<LsaAddAccountRightsFunction>(advapi, "LsaAddAccountRights");
        bound.lsaRemoveAccountRights = boundFunction<LsaRemoveAccountRightsFunction>(advapi, "LsaRemoveAccountRights");
        bound.lsaClose = boundFunction<LsaCloseFunction>(advapi, "LsaClose");
        bound.lookupAccountSid = boundFunction<LookupAccountSidFunction>(advapi, "LookupAccountSidW");
        bound.logonUser = boundFunction<LogonUserFunction>(advapi, "LogonUserW");
        return bound;
    }();
    return functions;
}

// Called on every use, so a table replaced between calls takes effect on the next native call.
const UserAccountFunctions& accountFunctions() { return replacedFunctions ? *replacedFunctions : systemFunctions(); }

// A buffer the net functions allocated, freed with the bound NetApiBufferFree.
struct NetBufferRelease {
    NetApiBufferFreeFunction free;
    // unique_ptr never calls its deleter for a null pointer, so a failed call that left the buffer
    // null frees nothing.
    void operator()(BYTE* buffer) const { free(buffer); }
};
using NetBuffer = std::unique_ptr<BYTE, NetBufferRelease>;

// An open LSA policy, closed with the bound LsaClose.
struct PolicyRelease {
    LsaCloseFunction close;
    void operator()(void* policy) const { close(policy); }
};
using OwnedPolicy = std::unique_ptr<void, PolicyRelease>;

// Stores the account's fixed name only on a match and only when `name` is non-null. `sid` must not
// be null, because wcscmp reads it, and the callers check this first.
bool isServiceAccount(const wchar_t* sid, const wchar_t** name = nullptr) {
    for (const ServiceAccount& account : kServiceAccounts) {
        if (wcscmp(account.sid, sid) == 0) {
            if (name) *name = account.name;
            return true;
        }
    }
    return false;
}

// Compares only the prefix's length, so "S-1-5-32-544" matches. "S-1-5-32" alone does not match,
// because its terminator meets the prefix's final '-'.
bool isBuiltinGroup(const wchar_t* sid) { return wcsncmp(sid, kBuiltinGroupPrefix, wcslen(kBuiltinGroupPrefix)) == 0; }

// An account's name and domain, the buffers grown to what the look-up asks for, so no name is cut.
bool lookUpAccount(LookupAccountSidFunction lookup, PSID sid, std::wstring& name, std::wstring& domain) {
    // Each buffer starts at 8192 characters. After ERROR_INSUFFICIENT_BUFFER the counts hold the
    // sizes the look-up asked for, and the second attempt uses them. A second shortage, or any
    // other error, returns false and leaves the last error for the caller's message.
    DWORD nameChars = kAccountChars;
    DWORD domainChars = kAccountChars;
    for (int attempt = 0; attempt < 2; ++attempt) {
        name.assign(nameChars, L'\0');
        domain.assign(domainChars, L'\0');
        SID_NAME_USE use{};
        // The counts are set back to the buffer sizes before each call, because the look-up
        // overwrites them with the lengths it wrote or needs.
        nameChars = DWORD(name.size());
        domainChars = DWORD(domain.size());
        if (lookup(nullptr, sid, name.data(), &nameChars, domain.data(), &domainChars, &use)) {
            // Cuts the zero padding of the assigned buffers, keeping each text up to its first
            // terminator.
            name.resize(wcsnlen(name.data(), name.size()));
            domain.resize(wcsnlen(domain.data(), domain.size()));
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    }
    return false;
}

// The code is written as a signed int, so a code with its high bit set comes out negative. For
// example, " " with code 87 gives " 87".
std::wstring errorText(const wchar_t* text, DWORD code) { return text + std::to_wstring(static_cast<int>(code)); }

// The token functions of the current user's questions, bound on every call; all five must be there.
using AllocateAndInitializeSidFunction = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD,
                                                       DWORD, DWORD, DWORD, DWORD, PSID*);
using EqualSidFunction = BOOL(WINAPI*)(PSID, PSID);
using GetTokenInformationFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*);
using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE*);
using OpenThreadTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, BOOL, HANDLE*);

// Filled again by bindTokenFunctions on every call, without loading advapi32.dll. When that module
// is not loaded, every pointer is null and each caller returns its fallback value.
struct TokenFunctions {
    AllocateAndInitializeSidFunction allocateAndInitializeSid;
    EqualSidFunction equalSid;
    GetTokenInformationFunction getTokenInformation;
    OpenProcessTokenFunction openProcessToken;
    OpenThreadTokenFunction openThreadToken;
};

bool bindTokenFunctions(TokenFunctions& functions) {
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    functions.allocateAndInitializeSid = boundFunction<AllocateAndInitializeSidFunction>(advapi, "AllocateAndInitializeSid");
    functions.equalSid = boundFunction<EqualSidFunction>(advapi, "EqualSid");
    functions.getTokenInformation = boundFunction<GetTokenInformationFunction>(advapi, "GetTokenInformation");
    functions.openProcessToken = boundFunction<OpenProcessTokenFunction>(advapi, "OpenProcessToken");
    functions.openThreadToken = boundFunction<OpenThreadTokenFunction>(advapi, "OpenThreadToken");
    return functions.allocateAndInitializeSid && functions.equalSid && functions.getTokenInformation &&
           functions.openProcessToken && functions.openThreadToken;
}

// The calling thread's impersonation token, or the process token when the thread has none.
OwnedHandle currentUserToken(const TokenFunctions& functions) {
    HANDLE token = nullptr;
    // With OpenAsSelf TRUE, access is checked in the process's context. Any failure, including a
    // thread with no impersonation token, falls back to the process token.
    if (functions.openThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return OwnedHandle(token);
    // Cleared so that a value left by the failed thread call is never wrapped.
    token = nullptr;
    if (functions.openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return OwnedHandle(token);
    // An empty handle tells callers that no token could be opened.
    return OwnedHandle();
}

// SizeUnknown means the sizing call did not fail with ERROR_INSUFFICIENT_BUFFER. Failed means the
// sized read failed. isMemberOfGroup0 answers these two cases differently.
enum class TokenRead { SizeUnknown, Failed, Read };

// Token information in two calls: the size first (only ERROR_INSUFFICIENT_BUFFER is the expected answer),
// then the information into a buffer of that size.
TokenRead readTokenInformation(const TokenFunctions& functions, HANDLE token, TOKEN_INFORMATION_CLASS kind,
                               std::vector<BYTE>& information) {
    DWORD bytes = 0;
    // The sizing call is expected to fail. A success with no buffer, or any other error, means the
    // reported size is not used.
    if (functions.getTokenInformation(token, kind, nullptr, 0, &bytes) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return TokenRead::SizeUnknown;
    information.assign(bytes, 0);
    // `bytes` serves as both the buffer length and the returned count, so the second call reads
    // into exactly the size reported.
    return functions.getTokenInformation(token, kind, information.data(), bytes, &bytes) ? TokenRead::Read
                                                                                         : TokenRead::Failed;
}

// The text of a counted string that holds one right; false when the right is too long for one.
bool countedString(const wchar_t* text, LSA_UNICODE_STRING& counted) {
    // Example: a right of 20 characters is 40 bytes, giving Length 40 and MaximumLength 42. A
    // right of 32767 or more characters is refused, because 65534 + 2 exceeds 0xFFFF. Buffer
    // points into `text`, which must outlive the counted string.
    const size_t bytes = wcslen(text) * sizeof(wchar_t);
    if (bytes + sizeof(wchar_t) > kCountedStringBytes) return false;
    counted.Buffer = const_cast<wchar_t*>(text);
    counted.Length = USHORT(bytes);
    counted.MaximumLength = USHORT(bytes + sizeof(wchar_t));
    return true;
}

// addUser0's group step: empty when it went through (with `created` telling whether this call made the
// group), else the error result.
std::wstring prepareGroup(const UserAccountFunctions& net, wchar_t* group, wchar_t* groupComment, bool createGroup,
                          bool failIfGroupExists, bool& created) {
    created = false;
    // With createGroup, the group is added at level 1 with its comment. An existing group passes
    // unless failIfGroupExists is set, and `created` then stays false. Without createGroup, the
    // group only has to be readable.
    if (createGroup) {
        LOCALGROUP_INFO_1 info{group, groupComment};
        DWORD parameter = 0;
        const DWORD status = net.netLocalGroupAdd(nullptr, 1, reinterpret_cast<BYTE*>(&info), &parameter);
        if (status == NERR_Success) {
            created = true;
            return L"";
        }
        // Either code counts as an existing group.
        if ((status == NERR_GroupExists || status == ERROR_ALIAS_EXISTS) && !failIfGroupExists) return L"";
        // Example: creation failing with status 5 gives "1 5".
        return std::to_wstring(kStepCreateGroup) + L" " + std::to_wstring(static_cast<int>(status));
    }
    BYTE* buffer = nullptr;
    const DWORD status = net.netLocalGroupGetInfo(nullptr, group, 1, &buffer);
    // The buffer is held only so it is freed; nothing in it is read.
    NetBuffer held(buffer, NetBufferRelease{net.netApiBufferFree});
    if (status != NERR_Success) return std::to_wstring(kStepReadGroup) + L" " + std::to_wstring(static_cast<int>(status));
    return L"";
}

// " " with the group's SID text when the group is found; empty otherwise.
std::wstring groupSidSuffix(const wchar_t* group, bool created) {
    // The group's SID is found again by name. The suffix also ends with " true" or " false" for
    // whether this call created the group. If the name is not resolved or its SID cannot be
    // written, the suffix is dropped and the result holds the user's SID only.
    OwnedLocal sid = sidOfAccountName(group);
    std::wstring text;
    if (!sid || !sidText(sid.get(), text)) return L"";
    return L" " + text + (created ? L" true" : L" false");
}

// Returns -1 when the function is unbound, and ERROR_INVALID_PARAMETER when a copy fails or the
// account name is null. Otherwise it returns the net status unchanged, so 0 is success.
jint deleteAccount(JNIEnv* env, NetDeleteFunction remove, jstring server, jstring name) {
    if (!remove) return -1;
    JavaStringCopy serverName;
    JavaStringCopy accountName;
    if (!copyJavaArgument(env, server, serverName) || !copyJavaArgument(env, name, accountName) || !accountName)
        return ERROR_INVALID_PARAMETER;
    return static_cast<jint>(remove(serverName.get(), accountName.get()));
}

}  // namespace

void setUserAccountFunctionsForTesting(const UserAccountFunctions* functions) { replacedFunctions = functions; }

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_isMemberOfGroup0(JNIEnv*, jclass, jint rid) {
    TokenFunctions functions{};
    // An unbound function, a failed SID build, no token or an unexpected sizing answer all give
    // true. Only a read that fails after sizing, or a search that finds nothing, gives false.
    if (!bindTokenFunctions(functions)) return JNI_TRUE;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID built = nullptr;
    // Two sub-authorities: the built-in domain and `rid`, so rid 544 builds the SID whose text is
    // S-1-5-32-544.
    if (!functions.allocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DWORD(rid), 0, 0, 0, 0, 0, 0,
                                            &built)) {
        return JNI_TRUE;
    }
    // Ownership of the allocated SID passes to OwnedSid, which holds it until the native returns.
    OwnedSid group(built);
    OwnedHandle token = currentUserToken(functions);
    if (!token) return JNI_TRUE;
    std::vector<BYTE> information;
    switch (readTokenInformation(functions, token.get(), TokenGroups, information)) {
    case TokenRead::SizeUnknown: return JNI_TRUE;
    case TokenRead::Failed: return JNI_FALSE;
    case TokenRead::Read: break;
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(information.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        // A deny-only group does not count.
        if (functions.equalSid(groups->Groups[i].Sid, group.get()) &&
            (groups->Groups[i].Attributes & (SE_GROUP_ENABLED | SE_GROUP_USE_FOR_DENY_ONLY)) == SE_GROUP_ENABLED) {
            return JNI_TRUE;
        }
    }
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_executeElevated0(JNIEnv* env, jclass, jstring file, jstring parameters, jstring directory, jint show) {
    // sspicli.dll is loaded on the first call only. Its result is ignored, and the flag exists
    // only to run the lambda once.
    static const bool securitySupportLoaded = [] {
        loadSystemLibrary(L"sspicli.dll");  // kept loaded; a missing library changes nothing
        return true;
    }();
    (void)securitySupportLoaded;
    JavaStringCopy fileName = copyJavaString(env, file);
    JavaStringCopy parameterText;
    JavaStringCopy directoryName;
    // The file must be non-null. For parameters and directory, only the copy itself has to
    // succeed.
    if (!fileName || !copyJavaArgument(env, parameters, parameterText) || !copyJavaArgument(env, directory, directoryName))
        return JNI_FALSE;
    // The runas verb asks the shell to start the file elevated. A shell that cannot be bound gives
    // null here.
    const HINSTANCE result = shellExecute(nullptr, L"runas", fileName.get(), parameterText.get(), directoryName.get(), show);
    // The HINSTANCE stands for a status number, and only values above 32 mean success, so null and
    // every error code give false.
    return reinterpret_cast<INT_PTR>(result) > 32 ? JNI_TRUE : JNI_FALSE;
}

// Reads the process token only, never a thread's impersonation token. 0 answers every failure, and
// a read type is returned as its enum value.
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getElevationType0(JNIEnv*, jclass) {
    TokenFunctions functions{};
    if (!bindTokenFunctions(functions)) return 0;
    HANDLE opened = nullptr;
    if (!functions.openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return 0;
    OwnedHandle token(opened);
    TOKEN_ELEVATION_TYPE type{};
    DWORD bytes = 0;
    if (!functions.getTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &bytes)) return 0;
    return static_cast<jint>(type);
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_addUser0(JNIEnv* env, jclass, jstring userName, jstring password, jstring comment, jstring groupName, jstring groupComment, jboolean createGroup, jboolean failIfGroupExists) {
    // Returns null when a needed function is missing, SID text cannot be written or an argument
    // cannot be copied. Otherwise it returns the user's SID text with the group suffix, or an
    // error text that starts with a step number.
    const UserAccountFunctions& net = accountFunctions();
    if (!canWriteSidText() || !net.netLocalGroupAdd || !net.netLocalGroupGetInfo || !net.netApiBufferFree ||
        !net.netUserAdd || !net.netUserGetInfo || !net.netLocalGroupAddMembers) {
        return nullptr;
    }
    JavaStringCopy user = copyJavaString(env, userName);
    JavaStringCopy passwordText;
    JavaStringCopy commentText;
    JavaStringCopy group;
    JavaStringCopy groupCommentText;
    if (!user || !copyJavaArgument(env, password, passwordText) || !copyJavaArgument(env, comment, commentText) ||
        !copyJavaArgument(env, groupName, group) || !copyJavaArgument(env, groupComment, groupCommentText)) {
        return nullptr;
    }

    bool groupCreated = false;
    if (group) {
        const std::wstring failed = prepareGroup(net, group.get(), groupCommentText.get(), createGroup, failIfGroupExists,
                                                 groupCreated);
        // The user is not created when its group step failed.
        if (!failed.empty()) return newJavaString(env, failed.c_str());
    }

    // A level 1 record with ordinary user privilege and no home directory or logon script.
    // Password and comment are passed as copied.
    USER_INFO_1 newUser{};
    newUser.usri1_name = user.get();
    newUser.usri1_password = passwordText.get();
    newUser.usri1_password_age = 0;
    newUser.usri1_priv = USER_PRIV_USER;
    newUser.usri1_home_dir = nullptr;
    newUser.usri1_comment = commentText.get();
    newUser.usri1_flags = UF_SCRIPT;
    newUser.usri1_script_path = nullptr;
    DWORD parameter = 0;
    // On failure, `parameter` holds the index of the field NetUserAdd rejected, and it is reported
    // as the third number.
    DWORD status = net.netUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&newUser), &parameter);
    if (status != NERR_Success) {
        const std::wstring failed = std::to_wstring(kStepCreateUser) + L" " + std::to_wstring(static_cast<int>(status)) +
                                    L" " + std::to_wstring(static_cast<int>(parameter));
        return newJavaString(env, failed.c_str());
    }

    BYTE* buffer = nullptr;
    // Level 23 is read for the user's SID. That SID lives inside userInfo's buffer, so userSid
    // stays valid only until the buffer is freed on return.
    status = net.netUserGetInfo(nullptr, user.get(), 23, &buffer);
    NetBuffer userInfo(buffer, NetBufferRelease{net.netApiBufferFree});
    if (status != NERR_Success) {
        const std::wstring failed = std::to_wstring(kStepReadUser) + L" " + std::to_wstring(static_cast<int>(status));
        return newJavaString(env, failed.c_str());
    }
    PSID userSid = reinterpret_cast<USER_INFO_23*>(userInfo.get())->usri23_user_sid;

    if (group) {
        // A level 0 member names the user by SID, and exactly one entry is passed.
        LOCALGROUP_MEMBERS_INFO_0 member{userSid};
        status = net.netLocalGroupAddMembers(nullptr, group.get(), 0, reinterpret_cast<BYTE*>(&member), 1);
        // Already a member is as good as added; the user stays created either way.
        if (status != NERR_Success && status != ERROR_MEMBER_IN_ALIAS) {
            const std::wstring failed = std::to_wstring(kStepAddMember) + L" " + std::to_wstring(static_cast<int>(status));
            return newJavaString(env, failed.c_str());
        }
    }

    std::wstring result;
    // If the SID cannot be written as text, the result is "5" alone, although the user exists and
    // may already be in the group.
    if (!sidText(userSid, result)) return newJavaString(env, std::to_wstring(kStepUserSidText).c_str());
    if (group) result += groupSidSuffix(group.get(), groupCreated);
    // An empty text is returned as null rather than as an empty Java string.
    return result.empty() ? nullptr : newJavaString(env, result.c_str(), result.size());
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteUser0(JNIEnv* env, jclass, jstring server, jstring userName) {
    return deleteAccount(env, accountFunctions().netUserDel, server, userName);
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteLocalGroup0(JNIEnv* env, jclass, jstring server, jstring groupName) {
    return deleteAccount(env, accountFunctions().netLocalGroupDel, server, groupName);
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getAccountName0(JNIEnv* env, jclass, jstring sidString, jboolean nameOnly) {
    // Without advapi32.dll loaded, the answer is the empty string rather than an error text.
    if (!GetModuleHandleW(L"advapi32.dll")) return newJavaString(env, L"");
    JavaStringCopy sidTextCopy;
    if (!copyJavaArgument(env, sidString, sidTextCopy)) return nullptr;
    const wchar_t* serviceName = nullptr;
    // The service accounts are answered from the table with the domain included, even when
    // nameOnly is set.
    if (sidTextCopy && isServiceAccount(sidTextCopy.get(), &serviceName)) return newJavaString(env, serviceName);
    OwnedLocal sid = sidFromText(sidTextCopy.get());
    if (!sid) {
        const DWORD code = GetLastError();
        // ERROR_PROC_NOT_FOUND from the conversion gives the empty string. Any other code gives a
        // space and the code, for example " 87".
        if (code == ERROR_PROC_NOT_FOUND) return newJavaString(env, L"");
        return newJavaString(env, errorText(L" ", code).c_str());
    }
    const LookupAccountSidFunction lookup = accountFunctions().lookupAccountSid;
    if (!lookup) return newJavaString(env, L"");
    std::wstring name;
    std::wstring domain;
    if (!lookUpAccount(lookup, sid.get(), name, domain)) return newJavaString(env, errorText(L" ", GetLastError()).c_str());
    if (nameOnly) return newJavaString(env, name.c_str(), name.size());
    // Built-in groups and accounts without a domain are written as .\name, and all others as
    // domain\name.
    if (isBuiltinGroup(sidTextCopy.get()) || domain.empty()) domain = kLocalDomain;
    const std::wstring account = domain + L"\\" + name;
    return newJavaString(env, account.c_str(), account.size());
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserProfileDirectory0(JNIEnv* env, jclass, jstring sidString, jstring password) {
    JavaStringCopy sidTextCopy;
    JavaStringCopy passwordText;
    if (!copyJavaArgument(env, sidString, sidTextCopy) || !copyJavaArgument(env, password, passwordText)) return nullptr;
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    // Userenv.dll is loaded for this call only and is released when `userenv` goes out of scope.
    // It is tried only when advapi32.dll is already loaded.
    OwnedModule userenv(advapi ? loadSystemLibrary(L"Userenv.dll") : nullptr);
    if (!advapi || !userenv) return newJavaString(env, errorText(L" could not load library ", GetLastError()).c_str());
    // Service account SIDs get " no user account" before any function is bound or any logon is
    // tried.
    if (sidTextCopy && isServiceAccount(sidTextCopy.get())) return newJavaString(env, L" no user account");

    const UserAccountFunctions& functions = accountFunctions();
    const LogonUserFunction logonUser = functions.logonUser;
    // With a test table, the profile function comes from that table. Otherwise it is bound from
    // this call's Userenv.dll.
    const GetUserProfileDirectoryFunction getProfileDirectory =
        replacedFunctions ? functions.getUserProfileDirectory
                          : boundFunction<GetUserProfileDirectoryFunction>(userenv.get(), "GetUserProfileDirectoryW");
    if (!canParseSidText() || !logonUser || !getProfileDirectory || !functions.lookupAccountSid) {
        // The error is set explicitly so that the message carries ERROR_PROC_NOT_FOUND whichever
        // function is missing.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return newJavaString(env, errorText(L" could not get functions ", GetLastError()).c_str());
    }
    OwnedLocal sid = sidFromText(sidTextCopy.get());
    if (!sid) return newJavaString(env, errorText(L" could not convert sid ", GetLastError()).c_str());
    std::wstring name;
    std::wstring domain;
    if (!lookUpAccount(functions.lookupAccountSid, sid.get(), name, domain))
        return newJavaString(env, errorText(L" could not look up account name ", GetLastError()).c_str());
    if (isBuiltinGroup(sidTextCopy.get()) || domain.empty()) domain = kLocalDomain;
    HANDLE logged = nullptr;
    // A network logon with the given password gives the token that the profile call takes. A
    // failed logon ends here with its error code.
    if (!logonUser(name.c_str(), domain.c_str(), passwordText.get(), LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT,
                   &logged)) {
        return newJavaString(env, errorText(L" could not get token ", GetLastError()).c_str());
    }
    OwnedHandle token(logged);
    // A directory longer than the first buffer is asked for again with the size the call reports.
    std::wstring directory;
    DWORD chars = kAccountChars;
    for (int attempt = 0; attempt < 2; ++attempt) {
        directory.assign(chars, L'\0');
        chars = DWORD(directory.size());
        if (getProfileDirectory(token.get(), directory.data(), &chars)) {
            directory.resize(wcsnlen(directory.data(), directory.size()));
            return newJavaString(env, directory.c_str(), directory.size());
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    // Reached after two buffer shortages or any other failure, with the last error appended to the
    // message.
    return newJavaString(env, errorText(L" could not get user profile dir ", GetLastError()).c_str());
}

// Reads TokenUser from the thread's or the process's token and returns its SID as text. Any
// failure returns null.
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserSid0(JNIEnv* env, jclass) {
    TokenFunctions functions{};
    if (!bindTokenFunctions(functions)) return nullptr;
    OwnedHandle token = currentUserToken(functions);
    std::vector<BYTE> information;
    if (!token || readTokenInformation(functions, token.get(), TokenUser, information) != TokenRead::Read) return nullptr;
    std::wstring text;
    if (!sidText(reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid, text)) return nullptr;
    return newJavaString(env, text.c_str(), text.size());
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_setLsaAccountRight0(JNIEnv* env, jclass, jstring account, jstring right, jboolean add) {
    const UserAccountFunctions& lsa = accountFunctions();
    if (!lsa.lsaOpenPolicy || !lsa.lsaAddAccountRights || !lsa.lsaRemoveAccountRights || !lsa.lsaClose) return JNI_FALSE;
    JavaStringCopy accountText = copyJavaString(env, account);
    JavaStringCopy rightText;
    if (!accountText || !copyJavaArgument(env, right, rightText)) return JNI_FALSE;
    // The account is resolved to a SID before the policy is opened, so an unknown account never
    // opens it.
    OwnedLocal sid = accountSid(accountText.get());
    if (!sid) return JNI_FALSE;
    LSA_UNICODE_STRING rightName{};
    // A null right is sent as an empty counted string. Its Buffer points into rightText or the
    // literal, both of which outlive the calls below.
    if (!countedString(rightText ? rightText.get() : L"", rightName)) return JNI_FALSE;
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE opened = nullptr;
    // LsaOpenPolicy returns an NTSTATUS, and any nonzero status counts as failure. The zeroed
    // attributes are passed as they are.
    if (lsa.lsaOpenPolicy(nullptr, &attributes, kPolicyAccess, &opened) != 0) return JNI_FALSE;
    OwnedPolicy policy(opened, PolicyRelease{lsa.lsaClose});
    // A null right removes every right of the account.
    const NTSTATUS status = add ? lsa.lsaAddAccountRights(policy.get(), sid.get(), &rightName, 1)
                                : lsa.lsaRemoveAccountRights(policy.get(), sid.get(), rightText ? FALSE : TRUE,
                                                             &rightName, 1);
    // Only a zero NTSTATUS gives true.
    return status == 0 ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
