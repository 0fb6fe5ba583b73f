#include "entry_modes.h"

#include <windows.h>

#include "owned_handles.h"

int rebootMachine() {
    Sleep(5000);
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return 0;
    OwnedHandle token(opened);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
        if (GetLastError() == ERROR_SUCCESS) ExitWindowsEx(EWX_REBOOT, 0);
    }
    return 0;
}

void initCommonControls() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comctl) return;
    using InitFn = void(WINAPI*)();
    if (auto init = (InitFn)(void*)GetProcAddress(comctl, "InitCommonControls")) init();
}
