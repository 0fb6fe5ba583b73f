// The window natives of Misc on a display: gui_test.sh runs this program in a prefix of its own on a
// virtual display. Helper programs (process_window_helper.exe) make the windows their arguments name
// and close on WM_CLOSE unless told to ignore it; the natives are called through the stand-in VM.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gui_driving.h"
#include "natives_vm.h"
#include "owned_handles.h"

using namespace testing_support;

namespace {

constexpr char kMisc[] = "Misc";
constexpr char kTerminateSignature[] = "([IZI)I";
constexpr char kTopLevelSignature[] = "(Ljava/lang/Class;I)[Lcom/tarvelink/api/windows/WindowInfo;";

// A helper program with the windows of `arguments`, running once its windows exist; ended with the holder.
struct Helper {
    OwnedHandle process;
    DWORD pid = 0;
    ~Helper() {
        if (process) TerminateProcess(process.get(), 0);
    }
    bool ended(DWORD waitMs = 0) const { return WaitForSingleObject(process.get(), waitMs) == WAIT_OBJECT_0; }
};

void startHelper(Helper& helper, const std::wstring& arguments) {
    static int made = 0;
    const fs::path ready = freshDir("process_windows_ready") / ("ready" + std::to_string(++made) + ".txt");
    const fs::path image = binDir() / "process_window_helper.exe";
    std::wstring commandLine = L"\"" + image.wstring() + L"\" --ready \"" + ready.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    CloseHandle(started.hThread);
    helper.process.reset(started.hProcess);
    helper.pid = started.dwProcessId;
    ASSERT_TRUE(waitFor([&] { return fs::exists(ready) && fs::file_size(ready) > 0; }, 30)) << narrow(arguments);
}

// The top-level windows of a process with that title (visible or not).
HWND windowOf(DWORD pid, const std::wstring& title) {
    struct Search {
        DWORD pid;
        std::wstring title;
        HWND found = nullptr;
    } search{pid, title};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->pid || textOf(window) != s->title) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class ProcessWindows : public NativesVm {
protected:
    jint terminate(JNIEnv* callEnv, const std::vector<jint>& pids, bool force, jint timeoutMs) {
        jintArray array = callEnv->NewIntArray(static_cast<jsize>(pids.size()));
        callEnv->SetIntArrayRegion(array, 0, static_cast<jsize>(pids.size()), pids.data());
        jclass misc = callEnv->FindClass((std::string(kWin32Package) + kMisc).c_str());
        jmethodID method = callEnv->GetStaticMethodID(misc, "terminateProcesses0", kTerminateSignature);
        const jint result = callEnv->CallStaticIntMethod(misc, method, array, force ? JNI_TRUE : JNI_FALSE, timeoutMs);
        callEnv->DeleteLocalRef(array);
        callEnv->DeleteLocalRef(misc);
        return result;
    }
    std::wstring title(JNIEnv* callEnv, DWORD pid) {
        jclass misc = callEnv->FindClass((std::string(kWin32Package) + kMisc).c_str());
        jmethodID method = callEnv->GetStaticMethodID(misc, "getWindowTitle0", "(I)Ljava/lang/String;");
        auto text = static_cast<jstring>(callEnv->CallStaticObjectMethod(misc, method, static_cast<jint>(pid)));
        std::wstring result;
        if (text) {
            const jsize length = callEnv->GetStringLength(text);
            result.resize(static_cast<size_t>(length));
            callEnv->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(result.data()));
            callEnv->DeleteLocalRef(text);
        }
        callEnv->DeleteLocalRef(misc);
        return result;
    }
    // Runs `work` on a thread of its own attached to the VM.
    std::thread javaThread(std::function<void(JNIEnv*)> work) {
        return std::thread([this, work] {
            JNIEnv* threadEnv = nullptr;
            ASSERT_EQ(vm->AttachCurrentThread(reinterpret_cast<void**>(&threadEnv), nullptr), JNI_OK);
            work(threadEnv);
            vm->DetachCurrentThread();
        });
    }
};

// Gentle mode: a program that closes in time gives 1; one without a visible window 0 at once; one that
// ignores WM_CLOSE 3 after the time-out; more than 64 processes 2 (the platform waits for at most 64
// objects). Forced mode ends a program with windows (1).
TEST_F(ProcessWindows, terminating_programs_with_windows) {
    struct Case {
        const char* name;
        std::wstring windows;
        int copies;  // the pid, this many times in the array
        bool force;
        jint result;
        bool ended;
    } const cases[] = {
        {"closes in time", L"visible:Closes", 1, false, 1, true},
        {"only a hidden window", L"hidden:Hidden", 1, false, 0, false},
        {"ignores the close request", L"--ignore-close visible:Stays", 1, false, 3, false},
        // Ignoring the requests keeps the window there for all 65 posts.
        {"more than 64", L"--ignore-close visible:Many", 65, false, 2, false},
        {"forced", L"--ignore-close visible:Forced", 1, true, 1, true},
    };
    for (const Case& c : cases) {
        Helper helper;
        startHelper(helper, c.windows);
        const std::vector<jint> pids(static_cast<size_t>(c.copies), static_cast<jint>(helper.pid));
        EXPECT_EQ(terminate(env, pids, c.force, 3000), c.result) << c.name;
        EXPECT_EQ(helper.ended(c.ended ? 10000 : 0), c.ended) << c.name;
    }
}

// Two Java threads at once, each with its own processes: a program that ignores the close request (3)
// and one without a visible window (0). Each call keeps its own pids, flags and result.
TEST_F(ProcessWindows, terminating_on_two_threads_at_once) {
    Helper stays, hidden;
    startHelper(stays, L"--ignore-close visible:Stays");
    startHelper(hidden, L"hidden:Hidden");
    std::atomic<int> wrong{0};
    const auto loop = [&](DWORD pid, jint expected) {
        return javaThread([&, pid, expected](JNIEnv* threadEnv) {
            for (int i = 0; i < 60; ++i) wrong += terminate(threadEnv, {static_cast<jint>(pid)}, false, 0) != expected;
        });
    };
    std::thread first = loop(stays.pid, 3), second = loop(hidden.pid, 0);
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

// The last titled window of a process in the enumeration's order, visible or not.
std::wstring lastTitle(DWORD pid) {
    struct Search {
        DWORD pid;
        std::wstring title;
    } search{pid, L""};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && !textOf(window).empty()) s->title = textOf(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.title;
}

// A visible titled window wins over hidden ones before and after it; without one, the last hidden
// titled window (Wine, like Windows, gives every GUI thread a hidden "Default IME" window); a pid
// without windows gives "".
TEST_F(ProcessWindows, window_title_of_a_process) {
    struct Case {
        std::wstring windows;
        std::wstring title;  // empty: the last titled window
    } const cases[] = {
        {L"hidden:Before visible:Shown hidden:After untitled", L"Shown"},
        {L"untitled visible:Shown", L"Shown"},
        {L"hidden:Hidden untitled", L""},
    };
    for (const Case& c : cases) {
        Helper helper;
        startHelper(helper, c.windows);
        const std::wstring expected = c.title.empty() ? lastTitle(helper.pid) : c.title;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(title(env, helper.pid), expected) << narrow(c.windows);
    }
    EXPECT_EQ(title(env, 999998), L"");
}

// Two Java threads asking for the titles of two programs at once each get their own program's title.
TEST_F(ProcessWindows, window_titles_on_two_threads_at_once) {
    Helper one, two;
    startHelper(one, L"visible:First");
    startHelper(two, L"visible:Second");
    std::atomic<int> wrong{0};
    const auto loop = [&](DWORD pid, std::wstring expected) {
        return javaThread([&, pid, expected](JNIEnv* threadEnv) {
            for (int i = 0; i < 200; ++i) wrong += title(threadEnv, pid) != expected;
        });
    };
    std::thread first = loop(one.pid, L"First"), second = loop(two.pid, L"Second");
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

// Two unowned visible windows, one untitled: two slots, the second null. Owned and hidden windows are
// not listed; a process without windows, a null class and a class without the constructor give null,
// the last with its diagnostic and no exception left pending.
TEST_F(ProcessWindows, top_level_windows_of_a_process) {
    Helper helper;
    startHelper(helper, L"visible:Main untitled owned:Owned hidden:Hidden");
    jclass infoClass = env->FindClass("com/tarvelink/api/windows/WindowInfo");
    ASSERT_NE(infoClass, nullptr);
    jvalue classArg{};
    classArg.l = infoClass;
    auto windows = static_cast<jobjectArray>(callObject(kMisc, "getTopLevelWindows0", kTopLevelSignature,
                                                        {classArg, intArg(static_cast<jint>(helper.pid))}));
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(env->GetArrayLength(windows), 2);
    jobject first = env->GetObjectArrayElement(windows, 0);
    EXPECT_EQ(className(first), "com.tarvelink.api.windows.WindowInfo");
    EXPECT_EQ(env->GetObjectArrayElement(windows, 1), nullptr);

    Helper windowless;
    startHelper(windowless, L"");
    EXPECT_EQ(callObject(kMisc, "getTopLevelWindows0", kTopLevelSignature, {classArg, intArg(static_cast<jint>(windowless.pid))}),
              nullptr);
    EXPECT_EQ(callObject(kMisc, "getTopLevelWindows0", kTopLevelSignature, {nullArg(), intArg(static_cast<jint>(helper.pid))}),
              nullptr);
    jvalue stringClass{};
    stringClass.l = env->FindClass("java/lang/String");
    EXPECT_EQ(callObject(kMisc, "getTopLevelWindows0", kTopLevelSignature, {stringClass, intArg(static_cast<jint>(helper.pid))}),
              nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
}

// A minimised window is restored and brought to the front; the process's own windows come to the
// front before another program's.
TEST_F(ProcessWindows, windows_to_the_front) {
    Helper helper;
    startHelper(helper, L"minimised:Small visible:Other");
    const HWND small = windowOf(helper.pid, L"Small");
    ASSERT_NE(small, nullptr);
    ASSERT_TRUE(IsIconic(small));
    call(kMisc, "setForegroundWindow0", "(J)V", {longArg(reinterpret_cast<INT_PTR>(small))});
    EXPECT_TRUE(waitFor([&] { return !IsIconic(small); }, 10));
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == small; }, 10));

    const HWND own = CreateWindowExW(0, L"STATIC", L"Own", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    ShowWindow(own, SW_SHOWNORMAL);
    SetForegroundWindow(small);
    pumpMessages();
    call(kMisc, "toFront0", "()V", {});
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == own; }, 10));
    DestroyWindow(own);
}

}  // namespace
