// The dialog templates as the launcher carries them, and the runtime dialog's text. How the dialogs
// look and act on a display: tests/dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dialog_controls.h"
#include "owned_handles.h"
#include "runtime_dialog.h"
#include "startup_progress.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A read position in an extended dialog template.
struct TemplateReader {
    const uint8_t* at;
    template <typename T>
    T next() {
        T value;
        memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    // A text, or "#N" for a resource or class ordinal.
    std::wstring textOrOrdinal() {
        if (next<uint16_t>() == 0xFFFF) return L"#" + std::to_wstring(next<uint16_t>());
        at -= 2;
        return text();
    }
    std::wstring text() {
        std::wstring t;
        for (wchar_t c; (c = next<wchar_t>()) != 0;) t += c;
        return t;
    }
    void alignToDword(const uint8_t* start) { at += (4 - (at - start) % 4) % 4; }
};

struct ControlTemplate {
    int id;
    std::wstring className;  // "#128" button, "#130" static, or a class name
    int x, y, cx, cy;
    bool visible;
    DWORD style;
};

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    int cx = 0, cy = 0;
    std::wstring className, fontName;
    int fontSize = 0;
    std::vector<ControlTemplate> controls;
};

DialogTemplate readDialog(HMODULE image, int id) {
    DialogTemplate dialog;
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(id), (LPCWSTR)RT_DIALOG);
    if (!resource) {
        ADD_FAILURE() << "no dialog " << id;
        return dialog;
    }
    const auto* start = (const uint8_t*)LockResource(LoadResource(image, resource));
    TemplateReader r{start};
    EXPECT_EQ(r.next<uint16_t>(), 1) << "an extended template";
    EXPECT_EQ(r.next<uint16_t>(), 0xFFFF);
    r.next<DWORD>();  // help id
    dialog.exStyle = r.next<DWORD>();
    dialog.style = r.next<DWORD>();
    const int count = r.next<uint16_t>();
    r.next<int16_t>(), r.next<int16_t>();
    dialog.cx = r.next<int16_t>();
    dialog.cy = r.next<int16_t>();
    r.textOrOrdinal();  // menu
    dialog.className = r.textOrOrdinal();
    r.text();  // caption
    if (dialog.style & DS_SETFONT) {
        dialog.fontSize = r.next<uint16_t>();
        r.next<uint16_t>(), r.next<uint8_t>(), r.next<uint8_t>();
        dialog.fontName = r.text();
    }
    for (int i = 0; i < count; ++i) {
        r.alignToDword(start);
        ControlTemplate c{};
        r.next<DWORD>(), r.next<DWORD>();  // help id, extended style
        c.style = r.next<DWORD>();
        c.x = r.next<int16_t>(), c.y = r.next<int16_t>(), c.cx = r.next<int16_t>(), c.cy = r.next<int16_t>();
        c.id = (int)r.next<int32_t>();
        c.className = r.textOrOrdinal();
        r.textOrOrdinal();  // text
        r.at += r.next<uint16_t>();
        c.visible = c.style & WS_VISIBLE;
        dialog.controls.push_back(c);
    }
    return dialog;
}

void expectControls(const DialogTemplate& dialog, const std::vector<ControlTemplate>& expected) {
    ASSERT_EQ(dialog.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ControlTemplate &got = dialog.controls[i], &want = expected[i];
        SCOPED_TRACE("control " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(_wcsicmp(got.className.c_str(), want.className.c_str()), 0) << narrow(got.className);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        if (want.cx) {
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
        }
        EXPECT_EQ(got.visible, want.visible);
        EXPECT_EQ(got.style & want.style, want.style);
    }
}

constexpr int kNoId = -1;  // the icon has no id of its own

// Sizes and places in dialog units; a size of 0 is the icon's own.
TEST(DialogTemplates, PreparationAndRuntimeDialogsAsTheLauncherCarriesThem) {
    OwnedModule image(LoadLibraryExW(launcherImage().wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(image);

    DialogTemplate preparation = readDialog(image.get(), 103);
    EXPECT_EQ(preparation.cx, 233);
    EXPECT_EQ(preparation.cy, 79);
    // Class names compare without case; the resource compiler writes them in capitals.
    EXPECT_EQ(_wcsicmp(preparation.className.c_str(), L"MyDialogClass"), 0) << narrow(preparation.className);
    EXPECT_EQ(preparation.style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), (DWORD)(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_TRUE(preparation.exStyle & WS_EX_APPWINDOW) << "shown in the task bar";
    EXPECT_EQ(narrow(preparation.fontName), "MS Shell Dlg");
    EXPECT_EQ(preparation.fontSize, 8);
    expectControls(preparation, {
        {kNoId, L"#130", 13, 10, 0, 0, true, SS_ICON},
        {1003, L"#130", 46, 6, 176, 34, true, 0},
        {1002, L"#130", 6, 50, 154, 8, false, 0},
        {1001, L"msctls_progress32", 6, 61, 162, 10, true, 0},
        {IDCANCEL, L"#128", 173, 59, 50, 14, true, 0},
    });

    DialogTemplate runtime = readDialog(image.get(), 104);
    EXPECT_EQ(runtime.cx, 233);
    EXPECT_EQ(runtime.cy, 79);
    EXPECT_EQ(runtime.className, L"") << "the standard dialog class";
    EXPECT_EQ(narrow(runtime.fontName), "MS Shell Dlg");
    EXPECT_EQ(runtime.fontSize, 8);
    expectControls(runtime, {
        {1004, L"#128", 61, 59, 50, 14, true, BS_DEFPUSHBUTTON},
        {1005, L"#128", 117, 59, 50, 14, true, 0},
        {IDCANCEL, L"#128", 173, 59, 50, 14, true, 0},
        {1003, L"#130", 46, 6, 176, 45, true, 0},
        {kNoId, L"#130", 13, 10, 0, 0, true, SS_ICON},
    });
}

// The message reads as a printf-style format would show it, without being one: "64" takes the place of
// its first "%S", "%%" is a "%", and any other "%" (a translation may hold one) stays text; the bounds
// and their labels are appended as text.
TEST(RuntimeDialogText, BitnessAndBoundsWithoutFormatting) {
    struct Case {
        std::wstring message;
        std::string minimum, maximum;
        std::wstring expected;
    } cases[] = {
        {L"A suitable %S-bit JRE.", "", "", L"A suitable 64-bit JRE."},
        {L"A suitable %S-bit JRE.", "21", "", L"A suitable 64-bit JRE. (min: 21)"},
        {L"A suitable %S-bit JRE.", "", "25", L"A suitable 64-bit JRE. (max: 25)"},
        {L"A suitable %S-bit JRE.", "17", "25.0.1", L"A suitable 64-bit JRE. (min: 17, max: 25.0.1)"},
        {L"%s%s%s %n%n %d%% %S and %S", "%s", "%n", L"%s%s%s %n%n %d% 64 and %S (min: %s, max: %n)"},
        {L"100%% sure: %%S is not the bitness, %S is", "", "", L"100% sure: %S is not the bitness, 64 is"},
        {L"%%%S%%%%", "1%%", "", L"%64%% (min: 1%%)"},
        {L"No bitness here", "", "", L"No bitness here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrow(runtimeDialogText(c.message, L"min:", c.minimum, L"max:", c.maximum)), narrow(c.expected))
            << narrow(c.message);
}

// The preparation dialog's progress bar as the animation and the watcher share it: control 1001 of a
// message-only window on a thread of its own, which records every position it is set to. When the
// animation's first step arrives, a timer a moment later plays the watcher: it stops the animation
// (while the animation waits for its next step) and sets the bar to where the watcher starts.
struct SharedBar {
    static constexpr UINT_PTR kWatcherTimer = 1;
    static constexpr int kWatcherStart = 300;
    std::vector<int> positions;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* bar = (SharedBar*)GetWindowLongPtrW(window, GWLP_USERDATA);
        if (bar && message == PBM_SETPOS) {
            bar->positions.push_back((int)wParam);
            if (bar->positions.size() == 1) SetTimer(window, kWatcherTimer, 100, nullptr);
            return 0;
        }
        if (bar && message == WM_TIMER && wParam == kWatcherTimer) {
            KillTimer(window, kWatcherTimer);
            stopProgressAnimation();
            bar->positions.push_back(kWatcherStart);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST(ProgressAnimation, NeverStepsAfterItWasStoppedSoTheBarNeverMovesBack) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SharedBar::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tvk_test_shared_bar";
    ASSERT_NE(RegisterClassW(&windowClass), 0) << GetLastError();

    SharedBar bar;
    HWND dialog = nullptr;
    OwnedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD barThread = 0;
    std::thread owner([&] {
        barThread = GetCurrentThreadId();
        dialog = CreateWindowExW(0, windowClass.lpszClassName, L"dialog", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        // Without a display only message-only windows can be made: the bar becomes the dialog's child
        // after it was made.
        HWND progress = CreateWindowExW(0, windowClass.lpszClassName, L"bar", WS_CHILD, 0, 0, 0, 0, HWND_MESSAGE,
                                        (HMENU)(INT_PTR)kProgressBarControl, nullptr, nullptr);
        if (progress && dialog && SetParent(progress, dialog) &&
            GetDlgItem(dialog, kProgressBarControl) == progress) {
            SetWindowLongPtrW(progress, GWLP_USERDATA, (LONG_PTR)&bar);
        } else {
            dialog = nullptr;
        }
        SetEvent(ready.get());
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    WaitForSingleObject(ready.get(), INFINITE);
    if (!dialog) {
        PostThreadMessageW(barThread, WM_QUIT, 0, 0);
        owner.join();
        FAIL() << "no message-only window with a child: " << GetLastError();
    }

    // A step every second: the watcher's stop lands well inside the pause after the first step.
    startupProgress().runtimeUnpackMillis.store(10000);
    startupProgress().animationStop.store(false);
    runProgressAnimation(dialog);
    PostThreadMessageW(barThread, WM_QUIT, 0, 0);
    owner.join();
    startupProgress().animationStop.store(false);

    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.front(), 210);
    EXPECT_EQ(bar.positions.back(), SharedBar::kWatcherStart) << "a step came after the stop";
    for (size_t i = 1; i < bar.positions.size(); ++i)
        EXPECT_GE(bar.positions[i], bar.positions[i - 1]) << "the bar moved back at step " << i;
}

}  // namespace
