// The window helpers on a display: gui_test.sh runs this program in a prefix of its own whose
// session has a virtual display.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "owned_handles.h"
#include "test_support.h"
#include "window_activation.h"

using namespace testing_support;

namespace {

bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    for (ULONGLONG end = GetTickCount64() + seconds * 1000ull; GetTickCount64() < end; Sleep(50))
        if (done()) return true;
    return done();
}

// The helper's windows, found by their titles once it has minimized its main window.
struct Helper {
    PROCESS_INFORMATION process{};
    HWND main = nullptr, dialog = nullptr, hidden = nullptr;
    Helper() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + (binDir() / "window_helper.exe").wstring() + L"\"";
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            ADD_FAILURE() << "cannot start the helper: " << GetLastError();
        waitFor([&] {
            main = FindWindowW(L"tvk_helper", L"tvk helper main");
            dialog = FindWindowW(L"tvk_helper", L"tvk helper dialog");
            hidden = FindWindowW(L"tvk_helper", L"tvk helper hidden");
            return main && dialog && hidden && IsIconic(main);
        });
    }
    ~Helper() {
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

// A window of the test's own that has the foreground before the helper is activated.
struct OwnWindow {
    HWND window = CreateWindowExW(0, L"STATIC", L"tvk test window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ~OwnWindow() { DestroyWindow(window); }
};

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A minimized main window with a modal dialog: activation restores the main window and brings the
// dialog to the front; the hidden window is left alone; counting sees the two visible ones.
TEST(WindowActivation, RestoresTheMainWindowAndBringsItsDialogForward) {
    Helper helper;
    ASSERT_TRUE(helper.main && helper.dialog && helper.hidden);
    ASSERT_TRUE(IsIconic(helper.main));
    ASSERT_FALSE(IsWindowVisible(helper.hidden));
    OwnWindow own;
    SetForegroundWindow(own.window);
    pumpMessages();

    activateProcessWindows(helper.process.dwProcessId, true);
    EXPECT_TRUE(waitFor([&] {
        pumpMessages();
        return !IsIconic(helper.main) && GetForegroundWindow() == helper.dialog;
    }, 10)) << "iconic " << IsIconic(helper.main) << ", foreground " << GetForegroundWindow() << " dialog "
            << helper.dialog;
    EXPECT_FALSE(IsWindowVisible(helper.hidden));
    EXPECT_TRUE(IsIconic(helper.hidden)) << "a hidden window is not restored";
    EXPECT_EQ(countProcessWindows(helper.process.dwProcessId), 2);
}

// Without restore a minimized window stays minimized.
TEST(WindowActivation, WithoutRestoreMinimizedWindowsStayMinimized) {
    Helper helper;
    ASSERT_TRUE(helper.main && IsIconic(helper.main));
    activateProcessWindows(helper.process.dwProcessId, false);
    Sleep(200);
    EXPECT_TRUE(IsIconic(helper.main));
}

// The launcher's own console window is found by a unique title for a moment, which is then put back;
// a windowed application (entry 107 is 1) never renames its console. The count leaves the console
// window out only where it was found.
TEST(ConsoleWindow, FoundByItsTitleUnlessWindowed) {
    const fs::path dir = freshDir("console_window");
    for (const int kind : {kInstallerExecutable, kWindowedApplication}) {
        SCOPED_TRACE("entry 107 is " + std::to_string(kind));
        mkmedia::MediaDescription description = mkmedia::installerDefaults("Console Test");
        mkmedia::setConfig(description, ConfigId::ExecutableKind, std::to_string(kind));
        mkmedia::setConfig(description, ConfigId::SingleInstance, "0");
        std::string error;
        ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "instance_probe.exe", description, dir / "probe.exe", error));
        RunOptions options;
        options.environment[L"TVK_PROBE_CONSOLE"] = L"new";
        ProcessResult r = runSetup(dir / "probe.exe", L"", dir, options);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        void* found = nullptr;
        void* console = nullptr;
        int visible = 0, count = -1, ownerCount = -1;
        char titles[512] = {};
        const size_t line = r.out.find("console ");
        ASSERT_NE(line, std::string::npos) << r.out;
        ASSERT_EQ(sscanf(r.out.c_str() + line,
                         "console %p of %p visible %d, title %511[^,], windows %d, console owner's windows %d", &found,
                         &console, &visible, titles, &count, &ownerCount),
                  6)
            << r.out;
        const std::string both = titles;
        const size_t bar = both.find('|');
        ASSERT_NE(bar, std::string::npos) << both;
        EXPECT_FALSE(both.substr(0, bar).empty());
        EXPECT_EQ(both.substr(0, bar), both.substr(bar + 1)) << "the title is put back";
        std::cout << "console window " << console << " visible " << visible << ", found " << found << "\n";
        EXPECT_EQ(visible, 1) << "Wine shows a console window on a display";
        if (kind == kWindowedApplication || !console) EXPECT_EQ(found, nullptr);
        else EXPECT_EQ(found, console) << "found by the unique title";
        EXPECT_EQ(count, 0) << "the probe has no window of its own";
        // Windows names the console's first process as the console window's owner; Wine names its
        // console host. Counting the owner's windows is what counting the launcher's own is on Windows:
        // the console window is left out once found, and counted when it is never looked for.
        EXPECT_EQ(ownerCount, kind == kWindowedApplication ? 1 : 0) << "the own console window is not counted";
    }
}

}  // namespace
