#include "gui_driving.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace testing_support {

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Pumps this thread's messages while it waits: a wrapper window of this process must answer the
// launcher's progress messages.
bool waitFor(const std::function<bool()>& done, int seconds) {
    for (ULONGLONG end = GetTickCount64() + seconds * 1000ull; GetTickCount64() < end; Sleep(20)) {
        pumpMessages();
        if (done()) return true;
    }
    return done();
}

std::string unixPath(const fs::path& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    static const auto convert = (Convert)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!convert) return {};
    char* converted = convert(path.wstring().c_str());
    std::string result = converted ? converted : "";
    if (converted) HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Runs a shell command on the host and waits for it. Wine starts a Unix program but cannot wait for
// it, so the command leaves its status in a file; what it prints goes to `output`.
int host(const std::string& command, std::string* output, bool mustSucceed) {
    static const fs::path dir = freshDir("dialog_gui_host");
    static int counter = 0;
    const std::string n = std::to_string(++counter);
    const fs::path script = dir / ("command" + n + ".sh"), out = dir / ("out" + n), status = dir / ("status" + n);
    writeFile(script, command + " >'" + unixPath(out) + "' 2>&1\necho $? >'" + unixPath(status) + ".part'\nmv '" +
                          unixPath(status) + ".part' '" + unixPath(status) + "'\n");
    std::wstring commandLine = L"/bin/sh " + widen(unixPath(script));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot run " << command << ": " << GetLastError();
        return -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!waitFor([&] { return fs::exists(status); }, 30)) {
        ADD_FAILURE() << "no end of " << command;
        return -1;
    }
    if (output) *output = readFile(out);
    const int code = std::atoi(readFile(status).c_str());
    EXPECT_TRUE(!mustSucceed || code == 0) << command << "\n" << readFile(out);
    return code;
}

// The X window that Wine made for a top-level window.
std::string xWindow(HWND window) {
    return std::to_string((uintptr_t)GetPropA(window, "__wine_x11_whole_window"));
}

// Wine makes a window's X window when it first shows it: a window just found may have none yet.
void pressKeys(HWND window, const std::string& keys) {
    const std::string command = "xdotool key --window " + xWindow(window) + " " + keys;
    for (int attempt = 0; attempt < 10; ++attempt, Sleep(200))
        if (host(command, nullptr, false) == 0) return;
    host(command);
}

// Typed as real key presses into the focused window (characters that need Shift included).
void focusWindow(HWND window) { host("xdotool windowfocus --sync " + xWindow(window)); }

void typeText(HWND window, const std::string& text) {
    host("xdotool windowfocus --sync " + xWindow(window) + " type --delay 20 '" + text + "'");
}

void clickOn(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    host("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
         " click 1");
}

void screenshot(const std::string& name) {
    const char* folder = getenv("TVK_ARTEFACTS");
    if (!folder) return;
    host("mkdir -p '" + std::string(folder) + "' && import -window root '" + folder + "/" + name + ".png'");
    std::cout << "screenshot " << folder << "/" << name << ".png\n";
}

std::wstring textOf(HWND window) {
    wchar_t text[4096] = L"";
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

// The texts of a window's controls, one a line: what a message box says.
std::string controlTexts(HWND window) {
    std::string texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            *(std::string*)parameter += narrow(textOf(child)) + "\n";
            return TRUE;
        },
        (LPARAM)&texts);
    return texts;
}

// The visible top-level window of `className` with the caption `caption` (any caption when empty).
HWND findWindow(const std::wstring& className, const std::wstring& caption) {
    struct Search {
        std::wstring className, caption;
        HWND found = nullptr;
    } search{className, caption};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = (Search*)parameter;
            if (!IsWindowVisible(window) || classOf(window) != s->className) return TRUE;
            wchar_t caption[512] = L"";
            GetWindowTextW(window, caption, 512);
            if (!s->caption.empty() && s->caption != caption) return TRUE;
            s->found = window;
            return FALSE;
        },
        (LPARAM)&search);
    return search.found;
}

HWND waitForWindow(const std::wstring& className, const std::wstring& caption, int seconds) {
    HWND found = nullptr;
    waitFor([&] { return (found = findWindow(className, caption)) != nullptr; }, seconds);
    return found;
}

}  // namespace testing_support
