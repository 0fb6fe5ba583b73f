// A program for the process and window natives: its arguments choose its top-level windows and how it
// answers a close request; it ends by itself after a while so a failed test leaves nothing running.
//   --ready FILE        written once the windows exist (its content: this process's id)
//   --ignore-close      a WM_CLOSE is swallowed
//   --lifetime SECONDS  how long it lives at most (default 60)
//   visible:TITLE hidden:TITLE minimised:TITLE owned:TITLE untitled
// A window shown as "owned" is owned by the first window made before it.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

bool ignoreClose = false;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (!ignoreClose) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(const wchar_t* title, HWND owner) {
    return CreateWindowExW(0, L"TvkWindowHelper", title, WS_OVERLAPPEDWINDOW, 100, 100, 320, 200, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool startsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const int count = __argc;
    wchar_t** const arguments = __wargv;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TvkWindowHelper";
    RegisterClassW(&windowClass);
    std::wstring ready;
    DWORD lifetimeMs = 60000;
    HWND first = nullptr;
    for (int i = 1; arguments && i < count; ++i) {
        const std::wstring argument = arguments[i];
        HWND made = nullptr;
        if (argument == L"--ready" && i + 1 < count) {
            ready = arguments[++i];
        } else if (argument == L"--ignore-close") {
            ignoreClose = true;
        } else if (argument == L"--lifetime" && i + 1 < count) {
            lifetimeMs = static_cast<DWORD>(std::wcstoul(arguments[++i], nullptr, 10)) * 1000;
        } else if (startsWith(argument, L"visible:")) {
            made = makeWindow(argument.c_str() + 8, nullptr);
            ShowWindow(made, SW_SHOWNORMAL);
        } else if (startsWith(argument, L"hidden:")) {
            made = makeWindow(argument.c_str() + 7, nullptr);
        } else if (startsWith(argument, L"minimised:")) {
            made = makeWindow(argument.c_str() + 10, nullptr);
            ShowWindow(made, SW_SHOWMINIMIZED);
        } else if (startsWith(argument, L"owned:")) {
            made = makeWindow(argument.c_str() + 6, first);
            ShowWindow(made, SW_SHOWNORMAL);
        } else if (argument == L"untitled") {
            made = makeWindow(L"", nullptr);
            ShowWindow(made, SW_SHOWNORMAL);
        }
        if (made && !first) first = made;
    }
    if (!ready.empty()) {
        HANDLE file = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::string pid = std::to_string(GetCurrentProcessId());
            DWORD written = 0;
            WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    SetTimer(nullptr, 0, lifetimeMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
