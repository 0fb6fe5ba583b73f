// The natives of the Java class Win32UserInfo, and the account functions they call.
#pragma once

#include <windows.h>

#include <ntsecapi.h>

#include <jni.h>

// The account, group, rights and profile functions the natives call. The system's are bound by name at
// first use (netapi32.dll, advapi32.dll, Userenv.dll); a missing one makes the natives that need it give
// their failure value.
using NetLocalGroupAddFunction = DWORD(WINAPI*)(const wchar_t* server, DWORD level, BYTE* info, DWORD* errorParameter);
using NetLocalGroupGetInfoFunction = DWORD(WINAPI*)(const wchar_t* server, const wchar_t* group, DWORD level, BYTE** info);
using NetApiBufferFreeFunction = DWORD(WINAPI*)(void* buffer);
using NetUserAddFunction = DWORD(WINAPI*)(const wchar_t* server, DWORD level, BYTE* info, DWORD* errorParameter);
using NetUserGetInfoFunction = DWORD(WINAPI*)(const wchar_t* server, const wchar_t* user, DWORD level, BYTE** info);
using NetLocalGroupAddMembersFunction = DWORD(WINAPI*)(const wchar_t* server, const wchar_t* group, DWORD level,
                                                       BYTE* members, DWORD count);
using NetDeleteFunction = DWORD(WINAPI*)(const wchar_t* server, const wchar_t* name);
using LsaOpenPolicyFunction = NTSTATUS(WINAPI*)(PLSA_UNICODE_STRING system, PLSA_OBJECT_ATTRIBUTES attributes,
                                                ACCESS_MASK access, PLSA_HANDLE policy);
using LsaAddAccountRightsFunction = NTSTATUS(WINAPI*)(LSA_HANDLE policy, PSID account, PLSA_UNICODE_STRING rights,
                                                      ULONG count);
using LsaRemoveAccountRightsFunction = NTSTATUS(WINAPI*)(LSA_HANDLE policy, PSID account, BOOLEAN allRights,
                                                         PLSA_UNICODE_STRING rights, ULONG count);
using LsaCloseFunction = NTSTATUS(WINAPI*)(LSA_HANDLE handle);
using LookupAccountSidFunction = BOOL(WINAPI*)(const wchar_t* system, PSID sid, wchar_t* name, DWORD* nameChars,
                                               wchar_t* domain, DWORD* domainChars, SID_NAME_USE* use);
using LogonUserFunction = BOOL(WINAPI*)(const wchar_t* user, const wchar_t* domain, const wchar_t* password,
                                        DWORD logonType, DWORD provider, HANDLE* token);
using GetUserProfileDirectoryFunction = BOOL(WINAPI*)(HANDLE token, wchar_t* directory, DWORD* chars);

// One pointer per system function the natives reach; the Net functions return a DWORD status, the
// Lsa functions an NTSTATUS, and LookupAccountSid, LogonUser and GetUserProfileDirectory a BOOL,
// so a result from one family cannot be read as another's.
struct UserAccountFunctions {
    NetLocalGroupAddFunction netLocalGroupAdd;
    NetLocalGroupGetInfoFunction netLocalGroupGetInfo;
    // Releases the buffers that netLocalGroupGetInfo and netUserGetInfo hand back through their
    // BYTE** parameter.
    NetApiBufferFreeFunction netApiBufferFree;
    NetUserAddFunction netUserAdd;
    NetUserGetInfoFunction netUserGetInfo;
    NetLocalGroupAddMembersFunction netLocalGroupAddMembers;
    // User and local group deletion share one signature, server then name, hence two members of
    // one type; setting one leaves the other as it was.
    NetDeleteFunction netUserDel;
    NetDeleteFunction netLocalGroupDel;
    // Yields the LSA_HANDLE that lsaAddAccountRights and lsaRemoveAccountRights take and that
    // lsaClose releases.
    LsaOpenPolicyFunction lsaOpenPolicy;
    LsaAddAccountRightsFunction lsaAddAccountRights;
    LsaRemoveAccountRightsFunction lsaRemoveAccountRights;
    LsaCloseFunction lsaClose;
    // The name and domain buffers come with in/out character counts, as the system function
    // defines them.
    LookupAccountSidFunction lookupAccountSid;
    // Produces the token that getUserProfileDirectory takes as its first argument.
    LogonUserFunction logonUser;
    GetUserProfileDirectoryFunction getUserProfileDirectory;
};

// Tests replace the system's functions with their own (a null member is a missing function); null binds
// the system's again.
void setUserAccountFunctionsForTesting(const UserAccountFunctions* functions);

extern "C" {

// Each native is a static method of Win32UserInfo (hence the jclass parameter), its exported name
// built by the JNI convention from the package, the class and the Java method name, whose trailing
// 0 belongs to that name.
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_isMemberOfGroup0(JNIEnv*, jclass, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_executeElevated0(JNIEnv*, jclass, jstring, jstring, jstring, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getElevationType0(JNIEnv*, jclass);
// Takes five strings and two booleans and returns a string; the other natives return a jboolean, a
// jint or a jstring as declared.
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_addUser0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jboolean);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteUser0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteLocalGroup0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getAccountName0(JNIEnv*, jclass, jstring, jboolean);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserProfileDirectory0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserSid0(JNIEnv*, jclass);
// Takes two strings and a boolean and returns a jboolean.
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_setLsaAccountRight0(JNIEnv*, jclass, jstring, jstring, jboolean);

}  // extern "C"
