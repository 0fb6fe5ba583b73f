#include "startup_progress.h"

#include <commctrl.h>

#include <algorithm>
#include <mutex>

#include "appended_block.h"
#include "config_ids.h"
#include "dialog_controls.h"
#include "launch_state.h"
#include "native_log.h"
#include "owned_handles.h"
#include "preparation_dialog.h"
#include "process_end.h"
#include "start_markers.h"
#include "window_activation.h"

StartupProgress& startupProgress() {
    static StartupProgress progress;
    return progress;
}

namespace {

DWORD WINAPI animateProgress(void* parameter) {
    runProgressAnimation((HWND)parameter);
    return 0;
}

WatcherPasses watcherPasses;

// The progress threads, kept so that the end of the process can wait for them; none starts once the
// process is ending.
std::mutex progressThreadsLock;
OwnedHandle animationThread, watcherThread;
std::atomic<bool> watcherStop{false};

// The Java side writes 2 into the per-process marker once it has started.
constexpr unsigned long kJavaStartedMarker = 2;

DWORD WINAPI watchForJavaWindow(void* parameter) {
    HWND window = (HWND)parameter;
    const int start = startupProgress().startValue;
    // The Java window is there when this process shows one more than its own dialog (an outside
    // wrapper's window is not this process's).
    const int windowsWithJava = launchState().outsideWrapper ? 1 : 2;
    const DWORD self = GetCurrentProcessId();
    int position = start;
    for (int pass = 0; countProcessWindows(self) < windowsWithJava; ++pass) {
        if (watcherStop.load()) {
            NativeLog::log(L"watcher stopped");  // the process ends without a Java window
            return 0;
        }
        if (readStartMarker(true) == kJavaStartedMarker) break;
        if ((pass + 1) % 5 == 0) {
            position = std::min(position + (400 - start) / 4, 390);
            SendDlgItemMessageW(window, kProgressBarControl, PBM_SETPOS, position, 0);
        }
        if (pass == watcherPasses.count - 1 && readStartMarker(true) == 1 &&
            getConfigInt(ConfigId::NoStartupTimeout) == 0) {
            NativeLog::log(L"timeout");
            reportStartupTimeout(window);
            return 0;
        }
        Sleep(watcherPasses.millis);
    }
    setStartMarkers(false, true, false);
    NativeLog::log(L"Java window visible");
    ShowWindow(window, SW_HIDE);
    return 0;
}

// Both threads send their progress to a window of another thread: a wait for them answers it.
void waitForProgressThread(HANDLE thread) {
    if (thread && GetThreadId(thread) != GetCurrentThreadId()) waitAnsweringSentMessages(thread);
}

// Run by the end of the process.
void stopProgressThreads() {
    HANDLE watcher = nullptr, animation = nullptr;
    {
        std::lock_guard<std::mutex> guard(progressThreadsLock);
        watcherStop.store(true);
        startupProgress().animationStop.store(true);
        watcher = watcherThread.get();
        animation = animationThread.get();
    }
    waitForProgressThread(watcher);
    waitForProgressThread(animation);
}

void startAboveNormal(OwnedHandle& thread, LPTHREAD_START_ROUTINE routine, HWND window) {
    addThreadStopHook(stopProgressThreads);
    std::lock_guard<std::mutex> guard(progressThreadsLock);
    if (processEnding()) return;
    thread.reset(CreateThread(nullptr, 0, routine, window, CREATE_SUSPENDED, nullptr));
    if (!thread) return;
    SetThreadPriority(thread.get(), THREAD_PRIORITY_ABOVE_NORMAL);
    ResumeThread(thread.get());
}

}  // namespace

void runProgressAnimation(HWND progressWindow) {
    StartupProgress& progress = startupProgress();
    for (int position = 200; position < 300 && !progress.animationStop.load();) {
        Sleep(progress.runtimeUnpackMillis.load() / 10);
        // Asked again after the pause: once stopped, the watcher owns the bar, which has moved on.
        if (progress.animationStop.load()) return;
        position += 10;
        SendDlgItemMessageW(progressWindow, kProgressBarControl, PBM_SETPOS, position, 0);
    }
}

void startProgressAnimation(HWND progressWindow) {
    startupProgress().animationStop.store(false);
    startAboveNormal(animationThread, animateProgress, progressWindow);
}

void stopProgressAnimation() { startupProgress().animationStop.store(true); }

void setWatcherPassesForTesting(WatcherPasses passes) { watcherPasses = passes; }

void startWatcherThread(HWND progressWindow) { startAboveNormal(watcherThread, watchForJavaWindow, progressWindow); }
