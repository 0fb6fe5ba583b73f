#include "acl_handling_natives.h"

#include <cstdio>
#include <string>

#include "account_sid.h"
#include "ansi_path.h"
#include "java_values.h"
#include "owned_handles.h"

namespace {

// Trustee kinds: the named account, Authenticated Users, kind 5's own identifier; any other is Everyone.
constexpr jint kTrusteeAccount = 3;
constexpr jint kTrusteeAuthenticatedUsers = 1;
constexpr jint kTrusteeKind5 = 5;
// Kind 5's identifier: identifier authority 2 with the one sub-authority 547.
constexpr SID_IDENTIFIER_AUTHORITY kKind5Authority = SECURITY_LOCAL_SID_AUTHORITY;
constexpr DWORD kKind5SubAuthority = 547;

SetNamedSecurityInfoFunction securityWrite = SetNamedSecurityInfoW;

// The trustee's identifier, held by the holder of its allocation: the account's from LocalAlloc, the fixed
// ones from AllocateAndInitializeSid.
struct Trustee {
    OwnedLocal account;
    OwnedSid fixed;
    PSID sid() const { return account ? account.get() : fixed.get(); }
};

Trustee trusteeOf(jint kind, const wchar_t* account) {
    Trustee trustee;
    if (kind == kTrusteeAccount) {
        trustee.account = accountSid(account);
        return trustee;
    }
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_WORLD_SID_AUTHORITY;
    DWORD subAuthority = SECURITY_WORLD_RID;
    if (kind == kTrusteeAuthenticatedUsers) {
        authority = SECURITY_NT_AUTHORITY;
        subAuthority = SECURITY_AUTHENTICATED_USER_RID;
    } else if (kind == kTrusteeKind5) {
        authority = kKind5Authority;
        subAuthority = kKind5SubAuthority;
    }
    PSID sid = nullptr;
    if (AllocateAndInitializeSid(&authority, 1, subAuthority, 0, 0, 0, 0, 0, 0, 0, &sid)) trustee.fixed.reset(sid);
    return trustee;
}

// The diagnostics go to standard output as 8-bit text, a name in the file functions' 8-bit form. The line is
// put together here rather than by a wide "%S", which the toolchain's two stdio flavours read differently.
void printDiagnostic(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

void setSecurityWriteForTesting(SetNamedSecurityInfoFunction write) { securityWrite = write ? write : SetNamedSecurityInfoW; }

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ACLHandling_addACE(JNIEnv* env, jclass, jstring objectName, jboolean registryKey, jboolean read, jboolean write, jboolean execute, jboolean all, jint kind, jstring account) {
    JavaStringCopy name = copyJavaString(env, objectName);
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return JNI_FALSE;
    }
    JavaStringCopy accountText;
    if (!copyJavaArgument(env, account, accountText)) return JNI_FALSE;
    DWORD mask = 0;
    if (read) mask |= GENERIC_READ;
    if (write) mask |= GENERIC_WRITE;
    if (execute) mask |= GENERIC_EXECUTE;
    if (all) mask |= GENERIC_ALL;
    const SE_OBJECT_TYPE type = registryKey ? SE_REGISTRY_KEY : SE_FILE_OBJECT;

    const Trustee trustee = trusteeOf(kind, accountText.get());
    if (!trustee.sid()) return JNI_FALSE;

    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status = GetNamedSecurityInfoW(name.get(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldDacl, nullptr,
                                         &descriptor);
    OwnedLocal heldDescriptor(descriptor);
    if (status != ERROR_SUCCESS) {
        const std::string line = "GetNamedSecurityInfo Error " + std::to_string(status) + " " + toAnsiPath(name.get()) + "\n";
        printDiagnostic(line.c_str());
        return JNI_FALSE;
    }

    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = mask;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<wchar_t*>(trustee.sid());
    PACL newDacl = nullptr;
    status = SetEntriesInAclW(1, &entry, oldDacl, &newDacl);
    OwnedLocal heldDacl(newDacl);
    if (status != ERROR_SUCCESS) {
        printDiagnostic(("SetEntriesInAcl Error " + std::to_string(status) + "\n").c_str());
        return JNI_FALSE;
    }

    status = securityWrite(name.get(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, newDacl, nullptr);
    if (status != ERROR_SUCCESS) {
        printDiagnostic(("SetNamedSecurityInfo Error " + std::to_string(status) + "\n").c_str());
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

}  // extern "C"
