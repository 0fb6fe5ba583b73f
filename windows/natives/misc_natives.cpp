/*
 * Implements the natives of the Java class Misc: listing running programs, reading the environment
 * block, reporting memory and disk space, scheduling moves for reboot, and working with windows
 * and processes. Running programs are first listed through the process status functions, and only
 * when that gives nothing through tool-help snapshots. Both write "id path" entries that become a
 * String[]. Window work goes through EnumWindows callbacks, each given a small state struct
 * (CloseRequest, TitleSearch, WindowSearch) that collects results across calls. Functions that may
 * be absent are looked up at run time with boundFunction and checked for null before use.
 */
#include "misc_natives.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "java_values.h"
#include "owned_handles.h"
#include "privilege.h"
#include "reboot_request.h"

namespace {

// An entry of the running-programs list: the id, one space, the executable's path.
constexpr size_t kEntryCapacity = 4096;
// Window class names and titles are read into buffers of this many characters.
constexpr int kWindowTextCapacity = 4096;
// The info class's constructor takes the window handle as long, the style as int, and then the
// class name and title.
constexpr char kWindowInfoConstructor[] = "(JILjava/lang/String;Ljava/lang/String;)V";

// Ids asked for in the first listing of the processes; the buffer doubles while it comes back full.
size_t processIdCapacity = 8196;

struct EnvironmentBlockKind : NullMeansNone<wchar_t*> {
    // The block from GetEnvironmentStringsW must be given back with FreeEnvironmentStringsW.
    static bool release(wchar_t* block) { return FreeEnvironmentStringsW(block); }
};
using OwnedEnvironmentBlock = Owned<EnvironmentBlockKind>;

// A bound function of a module, as the type of the variable it goes into.
template <typename Function>
Function boundFunction(HMODULE module, const char* name) {
    // A null module gives a null function, so callers need only test the result.
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

DWORD processOfWindow(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// --- running programs ---------------------------------------------------------------------------

using EnumProcessesFunction = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using ModuleFileNameFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
using ImageNameFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

// Every process id, however many run: a full buffer may have cut the list, so it is asked again
// with twice the room.
bool listProcessIds(EnumProcessesFunction enumProcesses, std::vector<DWORD>& ids) {
    // A buffer that comes back full may have cut the list short. For example, with 8196 ids, a
    // reply of 32784 bytes asks again with room for 16392.
    for (size_t capacity = processIdCapacity;; capacity *= 2) {
        ids.resize(capacity);
        DWORD bytes = 0;
        if (!enumProcesses(ids.data(), static_cast<DWORD>(capacity * sizeof(DWORD)), &bytes)) return false;
        if (bytes < capacity * sizeof(DWORD)) {
            ids.resize(bytes / sizeof(DWORD));
            return true;
        }
    }
}

// The length check keeps a bare ".tmp" from matching.
bool endsWithTmp(std::wstring_view text) { return text.size() > 4 && text.ends_with(L".tmp"); }

// The programs as the process status functions see them.
void listWithProcessStatus(std::vector<std::wstring>& entries) {
    OwnedModule psapi(LoadLibraryA("Psapi.DLL"));
    OwnedModule kernel(LoadLibraryA("Kernel32.DLL"));
    if (!psapi || !kernel) return;
    const auto enumProcesses = boundFunction<EnumProcessesFunction>(psapi.get(), "EnumProcesses");
    const auto moduleFileName = boundFunction<ModuleFileNameFunction>(psapi.get(), "GetModuleFileNameExW");
    const auto imageName = boundFunction<ImageNameFunction>(kernel.get(), "QueryFullProcessImageNameW");
    if (!enumProcesses || (!moduleFileName && !imageName)) return;
    std::vector<DWORD> ids;
    if (!listProcessIds(enumProcesses, ids)) return;
    // QueryFullProcessImageNameW needs only query access. GetModuleFileNameExW also reads the
    // process memory, so it needs PROCESS_VM_READ.
    const DWORD firstAccess = imageName ? PROCESS_QUERY_INFORMATION : PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    for (const DWORD id : ids) {
        // Id 0 is the system idle process, which cannot be opened.
        if (id == 0) continue;
        OwnedHandle process(OpenProcess(firstAccess, FALSE, id));
        if (!process) continue;
        wchar_t entry[kEntryCapacity];
        const std::wstring prefix = std::to_wstring(static_cast<int>(id)) + L" ";
        // The entry starts with "id " and the path is then written after it in the same buffer, so
        // the path gets only the room that is left.
        std::wmemcpy(entry, prefix.c_str(), prefix.size() + 1);
        wchar_t* const path = entry + prefix.size();
        const DWORD pathCapacity = static_cast<DWORD>(kEntryCapacity - prefix.size());
        if (imageName) {
            DWORD size = pathCapacity;
            if (!imageName(process.get(), 0, path, &size)) continue;
        } else if (moduleFileName(process.get(), nullptr, path, pathCapacity) == 0) {
            continue;
        }
        // A program started from a temporary copy: the module query names the file it runs from.
        if (imageName && moduleFileName && endsWithTmp(entry)) {
            // The first handle lacks PROCESS_VM_READ, so the process is opened again with it for
            // the module query. If that fails, the image path is kept.
            process.close();
            OwnedHandle again(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
            wchar_t reread[kEntryCapacity];
            if (again && moduleFileName(again.get(), nullptr, reread, pathCapacity) != 0) {
                std::wmemcpy(path, reread, std::wcslen(reread) + 1);
            }
        }
        entries.emplace_back(entry);
    }
}

using SnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessWalkFunction = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using ModuleFirstFunction = BOOL(WINAPI*)(HANDLE, MODULEENTRY32W*);

// The programs as the tool-help snapshots see them: each process's first module.
void listWithSnapshots(std::vector<std::wstring>& entries) {
    OwnedModule kernel(LoadLibraryA("Kernel32.DLL"));
    const auto createSnapshot = boundFunction<SnapshotFunction>(kernel.get(), "CreateToolhelp32Snapshot");
    const auto processFirst = boundFunction<ProcessWalkFunction>(kernel.get(), "Process32First");
    const auto processNext = boundFunction<ProcessWalkFunction>(kernel.get(), "Process32Next");
    const auto moduleFirst = boundFunction<ModuleFirstFunction>(kernel.get(), "Module32FirstW");
    if (!createSnapshot || !processFirst || !processNext) {
        // Printed only when a required function is missing. A missing Module32FirstW alone instead
        // makes every process be skipped.
        std::printf("could not load functions %p %p %p %p %p %d\n", reinterpret_cast<void*>(createSnapshot),
                    reinterpret_cast<void*>(processFirst), reinterpret_cast<void*>(processNext),
                    reinterpret_cast<void*>(moduleFirst), static_cast<void*>(kernel.get()),
                    static_cast<int>(GetLastError()));
        return;
    }
    OwnedHandle processes(createSnapshot(TH32CS_SNAPALL, 0));
    if (!processes) return;
    PROCESSENTRY32 process{};
    process.dwSize = sizeof process;
    for (BOOL more = processFirst(processes.get(), &process); more; more = processNext(processes.get(), &process)) {
        // Id 0 gets no module snapshot.
        if (process.th32ProcessID == 0 || !moduleFirst) continue;
        OwnedHandle modules(createSnapshot(TH32CS_SNAPMODULE, process.th32ProcessID));
        if (!modules) continue;
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        if (moduleFirst(modules.get(), &module)) {
            // The first module of a process is its executable, so szExePath is the program's path.
            entries.push_back(std::to_wstring(static_cast<int>(process.th32ProcessID)) + L" " + module.szExePath);
        }
    }
}

// --- windows ------------------------------------------------------------------------------------

// One gentle termination's state, handed to the window enumeration.
struct CloseRequest {
    // The ids to close, with windowFound kept at the same index, and a result that stays 1 until
    // something fails.
    const jint* pids = nullptr;
    size_t count = 0;
    std::vector<bool> windowFound;
    jint result = 1;
};

BOOL CALLBACK askToClose(HWND window, LPARAM parameter) {
    auto* request = reinterpret_cast<CloseRequest*>(parameter);
    // Only visible windows count, both for being found and for being asked to close.
    if (!IsWindowVisible(window)) return TRUE;
    const DWORD pid = processOfWindow(window);
    for (size_t i = 0; i < request->count; ++i) {
        if (static_cast<DWORD>(request->pids[i]) != pid) continue;
        request->windowFound[i] = true;
        // Every visible window of the process is asked, so a process with several windows gets
        // several WM_CLOSE messages.
        if (!PostMessageW(window, WM_CLOSE, 0, 0)) request->result = 0;
    }
    return TRUE;
}

jint terminateForced(const jint* pids, size_t count) {
    jint result = 1;
    for (size_t i = 0; i < count; ++i) {
        // Each id is tried even after a failure. Any process that cannot be opened or ended makes
        // the result 0.
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pids[i])));
        if (!process || !TerminateProcess(process.get(), 0)) result = 0;
    }
    return result;
}

// Returns 1 when every process ended within the timeout. It returns 0 when some process had no
// visible window or a post failed, in which case nothing is waited for. It returns 2 when a
// process could not be opened or the wait failed, and 3 on timeout.
jint terminateGently(const jint* pids, size_t count, DWORD timeoutMs) {
    CloseRequest request{pids, count, std::vector<bool>(count, false)};
    EnumWindows(askToClose, reinterpret_cast<LPARAM>(&request));
    for (const bool found : request.windowFound) {
        if (!found) request.result = 0;
    }
    if (request.result == 0) return 0;
    std::vector<OwnedHandle> processes;
    std::vector<HANDLE> waitable;
    for (size_t i = 0; i < count; ++i) {
        OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pids[i])));
        if (!process) {
            request.result = 2;
            continue;
        }
        waitable.push_back(process.get());
        processes.push_back(std::move(process));
    }
    if (request.result == 1) {
        // TRUE waits until all the processes have ended.
        const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(waitable.size()), waitable.data(), TRUE, timeoutMs);
        if (waited == WAIT_TIMEOUT) {
            request.result = 3;
        } else if (waited != WAIT_OBJECT_0) {
            request.result = 2;
        }
    }
    return request.result;
}

// One title search's state, handed to the window enumeration.
struct TitleSearch {
    DWORD pid = 0;
    wchar_t title[kWindowTextCapacity] = L"";
};

BOOL CALLBACK keepTitle(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TitleSearch*>(parameter);
    // Only windows of the process are considered.
    if (processOfWindow(window) != search->pid) return TRUE;
    wchar_t title[kWindowTextCapacity];
    const int length = GetWindowTextW(window, title, kWindowTextCapacity);
    if (length <= 0) return TRUE;
    std::wmemcpy(search->title, title, static_cast<size_t>(length) + 1);
    // Stops at the first visible window that has a title. Until then, each titled hidden window
    // overwrites the title, so the last one is kept. With no titled window, the title stays empty.
    return !IsWindowVisible(window);
}

struct WindowSearch {
    DWORD pid = 0;
    std::vector<HWND> windows;
};

BOOL CALLBACK keepVisibleUnowned(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    // Keeps visible top-level windows of the process that have no owner, such as main windows.
    // Owned dialogs are left out.
    if (processOfWindow(window) == search->pid && !GetWindow(window, GW_OWNER) && IsWindowVisible(window)) {
        search->windows.push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK bringOwnToFront(HWND window, LPARAM) {
    if (IsWindowVisible(window) && processOfWindow(window) == GetCurrentProcessId()) {
        SetForegroundWindow(window);
        // The window comes to the front first, then its last active popup, so an open dialog ends
        // up in front of its owner.
        SetForegroundWindow(GetLastActivePopup(window));
    }
    return TRUE;
}

void printError(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The description of one window, or null when it has no class name, no title or no style.
jobject describeWindow(JNIEnv* env, jclass infoClass, jmethodID constructor, HWND window) {
    // A style of 0 counts as having no style and makes the window be skipped.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    wchar_t className[kWindowTextCapacity];
    wchar_t title[kWindowTextCapacity];
    const int classLength = GetClassNameW(window, className, kWindowTextCapacity);
    const int titleLength = GetWindowTextW(window, title, kWindowTextCapacity);
    if (classLength <= 0 || titleLength <= 0 || style == 0) return nullptr;
    jstring classText = newJavaString(env, className, static_cast<size_t>(classLength));
    jstring titleText = newJavaString(env, title, static_cast<size_t>(titleLength));
    jobject info = nullptr;
    if (classText && titleText) {
        // The HWND travels to Java as a long through INT_PTR, so 64-bit handles are not cut.
        info = env->NewObject(infoClass, constructor, static_cast<jlong>(reinterpret_cast<INT_PTR>(window)),
                              static_cast<jint>(style), classText, titleText);
        if (!info) env->ExceptionClear();
    }
    if (classText) env->DeleteLocalRef(classText);
    if (titleText) env->DeleteLocalRef(titleText);
    return info;
}

}  // namespace

// 0 becomes 1, because doubling 0 would never grow the buffer.
void setProcessIdCapacityForTesting(size_t ids) { processIdCapacity = ids > 0 ? ids : 1; }

extern "C" {

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_reboot0(JNIEnv*, jclass) {
    rebootSystem();
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getRunningModules0(
    JNIEnv* env, jclass, jboolean withoutDebugPrivilege) {
    // Enables SeDebugPrivilege unless the caller asked for none, so that more processes can be
    // opened. Otherwise it is turned off.
    setPrivilege(L"SeDebugPrivilege", !withoutDebugPrivilege);
    std::vector<std::wstring> entries;
    listWithProcessStatus(entries);
    if (entries.empty()) listWithSnapshots(entries);
    // Null when neither listing found any program, rather than an empty array.
    if (entries.empty()) return nullptr;
    const std::vector<std::wstring_view> texts(entries.begin(), entries.end());
    return newStringArray(env, texts, MissingString::LeftOut);
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getEnvVarPairs0(JNIEnv* env, jclass) {
    OwnedEnvironmentBlock block(GetEnvironmentStringsW());
    std::vector<std::wstring_view> texts;
    // The block is a sequence of NUL-terminated "name=value" strings ended by an empty string.
    for (const wchar_t* entry = block.get(); entry && *entry; entry += std::wcslen(entry) + 1) texts.emplace_back(entry);
    return newStringArray(env, texts, MissingString::LeftOut);
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_broadcastSettingChange0(JNIEnv*, jclass) {
    DWORD_PTR answer = 0;
    // Tells top-level windows to reread the environment. SMTO_ABORTIFHUNG and the 5000 ms limit
    // keep hung windows from blocking, and the answer is ignored.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                        5000, &answer);
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPhysicalMemory0(JNIEnv*, jclass) {
    using MemoryStatusFunction = BOOL(WINAPI*)(MEMORYSTATUSEX*);
    OwnedModule kernel(LoadLibraryA("Kernel32.DLL"));
    if (const auto memoryStatus = boundFunction<MemoryStatusFunction>(kernel.get(), "GlobalMemoryStatusEx")) {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (memoryStatus(&status)) return static_cast<jlong>(status.ullTotalPhys);
        std::printf("error %d\n", static_cast<int>(GetLastError()));
        std::fflush(stdout);
    }
    // Fallback when GlobalMemoryStatusEx is missing or fails. This older call's counts are SIZE_T
    // values.
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return static_cast<jlong>(status.dwTotalPhys);
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getFreeDiskSpace0(JNIEnv* env, jclass,
                                                                                                   jstring directory) {
    const JavaStringCopy path = copyJavaString(env, directory);
    ULARGE_INTEGER available{};
    // Returns -1 for a null or uncopyable directory, or on failure. Otherwise it returns the free
    // bytes available to the caller, which quotas can make less than the disk's free space.
    if (!path || !GetDiskFreeSpaceExW(path.get(), &available, nullptr, nullptr)) return -1;
    return static_cast<jlong>(available.QuadPart);
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_moveWithDelayUntilReboot0(
    JNIEnv* env, jclass, jstring existing, jstring newName) {
    using MoveFileFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    // Kept for the life of the process, with its module.
    static const auto moveFile = boundFunction<MoveFileFunction>(LoadLibraryA("Kernel32.DLL"), "MoveFileExW");
    // Bound once. The LoadLibraryA reference is never released, so the function stays valid.
    if (!moveFile) return JNI_FALSE;
    JavaStringCopy from, to;
    // A null newName copies as null. MoveFileExW with a null target and
    // MOVEFILE_DELAY_UNTIL_REBOOT deletes the file at the next reboot.
    if (!existing || !copyJavaArgument(env, existing, from) || !copyJavaArgument(env, newName, to)) return JNI_FALSE;
    return moveFile(from.get(), to.get(), MOVEFILE_DELAY_UNTIL_REBOOT) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_toFront0(JNIEnv*, jclass) {
    EnumWindows(bringOwnToFront, 0);
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_terminateProcesses0(
    JNIEnv* env, jclass, jintArray pidArray, jboolean force, jint timeoutMs) {
    // A null array asks for no process, as an empty one does.
    const size_t count = pidArray ? static_cast<size_t>(env->GetArrayLength(pidArray)) : 0;
    std::vector<jint> pids(count);
    if (count > 0) env->GetIntArrayRegion(pidArray, 0, static_cast<jsize>(count), pids.data());
    // The timeout is used only for the gentle path. With force, every process is terminated at
    // once with exit code 0.
    return force ? terminateForced(pids.data(), count) : terminateGently(pids.data(), count, static_cast<DWORD>(timeoutMs));
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getWindowTitle0(JNIEnv* env, jclass,
                                                                                                   jint pid) {
    TitleSearch search;
    search.pid = static_cast<DWORD>(pid);
    EnumWindows(keepTitle, reinterpret_cast<LPARAM>(&search));
    // Gives an empty string, not null, when no titled window was found.
    return newJavaString(env, search.title);
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_setForegroundWindow0(JNIEnv*, jclass,
                                                                                                    jlong handle) {
    const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // A minimized window is restored first, so it is shown and not left as a button on the
    // taskbar.
    if (GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMINIMIZED) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getTopLevelWindows0(
    JNIEnv* env, jclass, jclass infoClass, jint pid) {
    WindowSearch search;
    search.pid = static_cast<DWORD>(pid);
    EnumWindows(keepVisibleUnowned, reinterpret_cast<LPARAM>(&search));
    // Null both when the process has no such window and when no info class is given.
    if (search.windows.empty() || !infoClass) return nullptr;
    const jmethodID constructor = env->GetMethodID(infoClass, "<init>", kWindowInfoConstructor);
    if (!constructor) {
        env->ExceptionClear();
        printError("window info constructor not found");
        return nullptr;
    }
    jobjectArray infos = env->NewObjectArray(static_cast<jsize>(search.windows.size()), infoClass, nullptr);
    if (!infos) {
        env->ExceptionClear();
        printError("could not create window info array");
        return nullptr;
    }
    jsize slot = 0;
    for (const HWND window : search.windows) {
        if (jobject info = describeWindow(env, infoClass, constructor, window)) {
            // Windows that describeWindow rejects are skipped, so the filled elements are packed
            // at the front and the trailing ones stay null.
            env->SetObjectArrayElement(infos, slot++, info);
            env->DeleteLocalRef(info);
        }
    }
    return infos;
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPidFromHandle0(JNIEnv*, jclass,
                                                                                                  jlong handle) {
    // GetProcessId gives 0 for a handle that is not a valid process handle.
    return static_cast<jint>(GetProcessId(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle))));
}

}  // extern "C"
