// A windowed program for the window helpers: a main window, minimized, with a modal dialog that was
// active last, and a hidden window that is minimized too. The test that starts it ends it.
#include <windows.h>

namespace {

HWND makeWindow(const wchar_t* title, HWND owner, DWORD style) {
    return CreateWindowExW(0, L"tvk_helper", title, style, 50, 50, 300, 200, owner, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"tvk_helper";
    RegisterClassW(&windowClass);
    HWND hidden = makeWindow(L"tvk helper hidden", nullptr, WS_OVERLAPPEDWINDOW);
    ShowWindow(hidden, SW_SHOWMINNOACTIVE);
    ShowWindow(hidden, SW_HIDE);
    HWND main = makeWindow(L"tvk helper main", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND dialog = makeWindow(L"tvk helper dialog", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EnableWindow(main, FALSE);  // what a modal dialog does to its owner
    // The dialog becomes the active window (the owner's last active pop-up) before the owner is minimized.
    MSG message;
    for (int tries = 0; tries < 500 && GetForegroundWindow() != dialog; ++tries) {
        SetForegroundWindow(dialog);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
    ShowWindow(main, SW_MINIMIZE);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
