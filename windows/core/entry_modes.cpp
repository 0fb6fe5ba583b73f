#include "entry_modes.h"

#include <windows.h>

#include "reboot_request.h"

namespace {

// Reboot mode: the caller has a moment to end before the session goes.
constexpr DWORD kRebootModeDelayMs = 5000;

}  // namespace

int rebootMachine() {
    Sleep(kRebootModeDelayMs);
    rebootSystem();
    return 0;
}

void initCommonControls() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comctl) return;
    using InitFn = void(WINAPI*)();
    if (auto init = (InitFn)(void*)GetProcAddress(comctl, "InitCommonControls")) init();
}
