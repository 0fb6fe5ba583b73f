#include "process_end.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "native_log.h"

namespace {

// Enough for every folder that keeps threads; registered while the start runs, read at its end.
constexpr int kMostStopHooks = 8;
std::mutex stopHooksLock;
void (*stopHooks[kMostStopHooks])() = {};
int stopHookCount = 0;

std::atomic<DWORD> endingThread{0};

}  // namespace

void addThreadStopHook(void (*hook)()) {
    std::lock_guard<std::mutex> guard(stopHooksLock);
    for (int i = 0; i < stopHookCount; ++i)
        if (stopHooks[i] == hook) return;
    if (stopHookCount < kMostStopHooks) stopHooks[stopHookCount++] = hook;
}

bool processEnding() { return endingThread.load() != 0; }

void leaveIfAnotherThreadEnds() {
    const DWORD ending = endingThread.load();
    // Nothing of this thread is released: the process ends with it.
    if (ending != 0 && ending != GetCurrentThreadId()) ExitThread(0);
}

void endProcess(int code, void (*cleanup)()) {
    DWORD none = 0;
    if (endingThread.compare_exchange_strong(none, GetCurrentThreadId())) {
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(stopHooksLock);
            count = stopHookCount;
        }
        for (int i = count - 1; i >= 0; --i) stopHooks[i]();
        // Before the cleanup, which may remove the log: the lines it writes itself go out at once.
        NativeLog::writeGatheredLines();
        if (cleanup) cleanup();
    } else {
        // Another thread ends the process; this one, ending it a second time from its own stop
        // routines or cleanup, ends it now with what is done.
        leaveIfAnotherThreadEnds();
    }
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    ExitProcess((UINT)code);
}

void waitAnsweringSentMessages(HANDLE handle) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1) return;  // signalled, or the handle cannot be waited for
        // Peeking answers the sent messages; posted ones stay queued.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
