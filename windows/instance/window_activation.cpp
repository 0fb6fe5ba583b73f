#include "window_activation.h"

#include <mutex>
#include <string>

#include "appended_block.h"
#include "config_ids.h"
#include "native_log.h"

namespace {

constexpr DWORD kConsoleTitleMillis = 40;
constexpr DWORD kTitleUnits = 6000;

// What an enumeration works on travels with it: two enumerations never share a target.
struct WindowWalk {
    DWORD pid;
    bool restore;
    int count;
};

std::once_flag consoleSearched;
HWND consoleWindow = nullptr;

bool belongsTo(HWND window, DWORD pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == pid && IsWindowVisible(window);
}

BOOL CALLBACK activateWindow(HWND window, LPARAM parameter) {
    const WindowWalk& walk = *(const WindowWalk*)parameter;
    if (!belongsTo(window, walk.pid)) return TRUE;
    NativeLog::log(L"found window %p", (void*)window);
    // Taken first: making the window the foreground window makes it its own last active pop-up, and
    // its modal dialog would then stay behind it.
    HWND popup = GetLastActivePopup(window);
    if (walk.restore && IsIconic(window)) {
        NativeLog::log(L"restore");
        ShowWindow(window, SW_RESTORE);
    }
    NativeLog::log(L"foreground");
    SetForegroundWindow(window);
    NativeLog::log(L"popup");
    SetForegroundWindow(popup);
    NativeLog::log(L"done");
    return TRUE;
}

BOOL CALLBACK countWindow(HWND window, LPARAM parameter) {
    WindowWalk& walk = *(WindowWalk*)parameter;
    if (belongsTo(window, walk.pid) && window != consoleWindow) ++walk.count;
    return TRUE;
}

void searchConsoleWindow() {
    if (getConfigInt(ConfigId::ExecutableKind) == kWindowedApplication) return;
    std::wstring saved(kTitleUnits, L'\0');
    const DWORD length = GetConsoleTitleW(saved.data(), kTitleUnits);
    if (length == 0) return;
    saved.resize(length);
    const std::wstring unique = formatWide(L"%d/%d", (int)GetTickCount(), (int)GetCurrentProcessId());
    if (!SetConsoleTitleW(unique.c_str())) return;
    Sleep(kConsoleTitleMillis);  // the console window takes the new title a moment later
    consoleWindow = FindWindowW(nullptr, unique.c_str());
    SetConsoleTitleW(saved.c_str());
}

}  // namespace

void activateProcessWindows(DWORD pid, bool restore) {
    WindowWalk walk{pid, restore, 0};
    EnumWindows(activateWindow, (LPARAM)&walk);
}

int countProcessWindows(DWORD pid) {
    findOwnConsoleWindow();
    WindowWalk walk{pid, false, 0};
    EnumWindows(countWindow, (LPARAM)&walk);
    return walk.count;
}

void findOwnConsoleWindow() { std::call_once(consoleSearched, searchConsoleWindow); }

HWND ownConsoleWindow() { return consoleWindow; }
