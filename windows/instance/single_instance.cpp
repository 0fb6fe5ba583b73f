#include "single_instance.h"

#include <windows.h>

#include <string>
#include <utility>

#include "appended_block.h"
#include "command_forwarding.h"
#include "config_ids.h"
#include "error_exit.h"
#include "java_launch.h"
#include "native_log.h"
#include "owned_handles.h"
#include "semaphore_name.h"
#include "window_activation.h"

namespace {

constexpr char kPidsKey[] = "SOFTWARE\\korvalent\\zolta\\pids\\";
// The counted search stops here and keeps this name even when it exists.
constexpr int kLastCounter = 100000;
// The owner may not have written its process id yet: it is read this many more times, this far apart.
constexpr int kPidReadRetries = 50;
constexpr DWORD kPidRetryMillis = 100;

// Held until the process ends: only the semaphore's existence matters.
OwnedHandle mark;

// What the creation of a mark says about its name.
enum class MarkState {
    Ours,
    // Another start holds it: it already existed, or it exists and grants this process no access (a
    // start of another user with the global name, or an elevated start of the same user).
    HeldByAnotherStart,
    // An object of another kind holds the name: no start can own it.
    TakenByAnotherKind,
    Failed,
};

MarkState markState(bool created, DWORD code) {
    if (code == ERROR_ALREADY_EXISTS || (!created && code == ERROR_ACCESS_DENIED)) return MarkState::HeldByAnotherStart;
    if (created) return MarkState::Ours;
    return code == ERROR_INVALID_HANDLE ? MarkState::TakenByAnotherKind : MarkState::Failed;
}

// Creates the semaphore `name` into `mark`.
MarkState createMark(const std::string& name) {
    OwnedHandle created(CreateSemaphoreA(nullptr, 1, 1, name.c_str()));
    const DWORD code = GetLastError();  // before closing the previous mark can change it
    mark = std::move(created);
    NativeLog::log(L"semaphore name %S, code %d, value %p", name.c_str(), (int)code, (void*)mark.get());
    if (!mark) NativeLog::error(L"could not create the semaphore %S, code %d", name.c_str(), (int)code);
    return markState((bool)mark, code);
}

// The process id under the path key; 0 when the key or value is missing or not four bytes long.
DWORD readOwnerPid(const std::string& pathKey) {
    DWORD pid = 0;
    DWORD size = sizeof pid;
    if (RegGetValueA(HKEY_CURRENT_USER, kPidsKey, pathKey.c_str(), RRF_RT_ANY, nullptr, &pid, &size) != ERROR_SUCCESS ||
        size != sizeof pid)
        return 0;
    return pid;
}

void writeOwnPid(const std::string& pathKey) {
    OwnedKey key;
    if (createKey(key, HKEY_CURRENT_USER, kPidsKey, KEY_SET_VALUE) != ERROR_SUCCESS) return;
    const DWORD pid = GetCurrentProcessId();
    RegSetValueExA(key.get(), pathKey.c_str(), 0, REG_DWORD, (const BYTE*)&pid, sizeof pid);
}

// Default mode: the first counted name that no other start holds.
void takeCountedName(const std::string& pathKey, bool global) {
    const std::string base = semaphoreBaseName(pathKey, global, kSemaphoreCounterDigits);
    for (int counter = 0;; ++counter) {
        const std::string name = base + std::to_string(counter);
        const MarkState state = createMark(name);
        // A name that another start or another kind of object holds is passed over.
        if (state == MarkState::Ours || state == MarkState::Failed || counter == kLastCounter) {
            if (mark) setLaunchSemaphoreName(name);
            return;
        }
    }
}

[[noreturn]] void yieldToOwner(const std::string& pathKey, bool forward) {
    mark.reset();
    DWORD pid = readOwnerPid(pathKey);
    for (int retry = 0; pid == 0 && retry < kPidReadRetries; ++retry) {
        Sleep(kPidRetryMillis);
        pid = readOwnerPid(pathKey);
    }
    NativeLog::log(L"other pid %d", (int)pid);
    if (pid != 0) {
        if (getConfigInt(ConfigId::ActivateRunningInstance) != 0) activateProcessWindows(pid, true);
        if (forward) forwardCommandLine(pid, commandLineTail(GetCommandLineW()));
    }
    NativeLog::log(L"exiting");
    exitLauncher(0);
}

}  // namespace

void guardSingleInstance(bool forward) {
    const std::string pathKey = launcherPathKey();
    const bool global = getConfigInt(ConfigId::GlobalSingleInstanceName) != 0;
    if (getConfigInt(ConfigId::SingleInstance) == 0) {
        takeCountedName(pathKey, global);
        return;
    }
    NativeLog::log(L"single instance mode");
    const std::string name = semaphoreBaseName(pathKey, global, 0);
    const MarkState state = createMark(name);
    if (state == MarkState::HeldByAnotherStart) yieldToOwner(pathKey, forward);
    if (state != MarkState::Ours) {
        // No start can own the name now: this one runs, but never claims to be the instance that later
        // starts find, so the owner's process id and mailslot stay whoever's they are.
        NativeLog::log(L"running without the single-instance mark");
        return;
    }
    setLaunchSemaphoreName(name);
    writeOwnPid(pathKey);
    if (forward) startCommandLineListener();
}
