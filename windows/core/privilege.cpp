/*
 * Opens this process's token, looks up the named privilege's identifier and enables or disables
 * that one privilege; the outcome is read from the last error rather than the adjustment call's
 * return value.
 */
#include "privilege.h"

#include "owned_handles.h"

bool setPrivilege(const wchar_t* name, bool enable) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return false;
    // From here on the token handle is closed by its owner on every return, including the lookup
    // failure below.
    OwnedHandle token(opened);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return false;
    // AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED when the token lacks the privilege.
    SetLastError(ERROR_SUCCESS);
    // The return value is not checked because it is nonzero even when nothing was assigned; only
    // the last error tells the cases apart.
    AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    return GetLastError() == ERROR_SUCCESS;
}
