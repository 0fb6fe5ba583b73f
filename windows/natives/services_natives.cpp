/*
 * Wraps the Windows service control manager for Java: installing, reconfiguring, starting,
 * stopping, deleting and querying services. Most natives copy their Java strings first, then hand
 * a lambda to onService, which opens the manager and the service with just the access that
 * operation needs and returns the lambda's result. Results are 0 for success, a Windows error
 * code, or one of this file's own codes. The status and start-type queries return negated values
 * so they stay apart from those codes. Handles live in OwnedService objects and close when the
 * call returns.
 */
#include "services_natives.h"

#include "java_values.h"
#include "owned_handles.h"
#include "path_text.h"

#include <cstdint>
#include <cwchar>
#include <optional>

namespace {

// Results besides the Windows error codes.
constexpr jint kManagerNotOpened = 5000;
// Returned by stopService0 when the wait gives up while the service still runs, and when its
// status can no longer be read.
constexpr jint kStillRunning = 50001;
constexpr jint kStatusNotQueried = 50002;

// The wait queries the status once per interval, so a finished stop is seen up to about half a
// second late.
constexpr DWORD kStopPollMs = 500;
// The manager's list of dependencies, each name's NUL and the final NUL included.
constexpr size_t kDependencyListChars = 8192;
// The fixed QUERY_SERVICE_CONFIGW and the strings it points to share these bytes.
constexpr DWORD kConfigBufferBytes = 8192;

// Read right after the failing call, before any other call can change the thread's last error.
jint lastError() { return static_cast<jint>(GetLastError()); }
// Turns a Win32 BOOL into the convention every native here returns: 0 for success, else the
// thread's last error.
jint resultOf(BOOL succeeded) { return succeeded ? 0 : lastError(); }

// Opens this machine's service manager on `database` (null: the active one) with `managerAccess` and in
// it the service `name` with `serviceAccess`, and runs `work` on the service: its result, 87 for a null
// name, 5000 without a manager, or the error of opening the service. The service is closed first.
template <typename Work>
jint onService(const wchar_t* database, const wchar_t* name, DWORD managerAccess, DWORD serviceAccess, Work work) {
    if (!name) return ERROR_INVALID_PARAMETER;
    OwnedService manager(OpenSCManagerW(nullptr, database, managerAccess));
    // The manager's own failure code is not passed on; callers only see 5000.
    if (!manager) return kManagerNotOpened;
    OwnedService service(OpenServiceW(manager.get(), name, serviceAccess));
    if (!service) return lastError();
    return work(service.get());
}

// The comma list of service names as the manager's list: each name with its NUL, then the final NUL
// (two NULs for none). Empty pieces are skipped, spaces kept. None when it exceeds kDependencyListChars.
std::optional<std::wstring> dependencyList(const wchar_t* commaList) {
    std::wstring list;
    if (commaList) {
        for (const std::wstring& name : nonEmptyPieces(std::wstring(commaList), L',')) {
            list += name;
            list += L'\0';
        }
    }
    // Without this, no names would leave one NUL; the extra NUL makes the empty list two NULs,
    // which ChangeServiceConfigW reads as no dependencies. Example: null or "" gives "\0\0", and
    // "a,,b" gives "a\0b\0\0".
    if (list.empty()) list += L'\0';
    list += L'\0';
    // The size counts every NUL, so "a,,b" counts 5 characters.
    if (list.size() > kDependencyListChars) return std::nullopt;
    return list;
}

// The local system account under either of its long names; other accounts as given.
const wchar_t* mappedAccount(const wchar_t* account) {
    // wcscmp is case-sensitive, so the same name in other letter case is passed on unchanged.
    if (account && (std::wcscmp(account, L"NT AUTHORITY\\System") == 0 ||
                    std::wcscmp(account, L"NT AUTHORITY\\LocalSystem") == 0)) {
        return L"LocalSystem";
    }
    return account;
}

// Waits after the stop request until the service has stopped; gives up when it has shown no progress
// (a higher checkpoint) for longer than its wait hint and `timeoutMs` have passed since the start.
jint waitUntilStopped(SC_HANDLE service, jint timeoutMs) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return kStatusNotQueried;
    // Both timers start after the first successful query, not at the stop request.
    const DWORD start = GetTickCount();
    DWORD lastProgress = start;
    DWORD checkpoint = status.dwCheckPoint;
    while (status.dwCurrentState != SERVICE_STOPPED) {
        Sleep(kStopPollMs);
        if (!QueryServiceStatus(service, &status)) return kStatusNotQueried;
        // A rising checkpoint restarts the no-progress timer and skips the timeout test for this
        // round.
        if (status.dwCheckPoint > checkpoint) {
            checkpoint = status.dwCheckPoint;
            lastProgress = GetTickCount();
            continue;
        }
        // Unsigned differences stay right across the tick count's wrap-around.
        const DWORD now = GetTickCount();
        // Both limits must be passed. Example: with a wait hint of 3000 ms and timeoutMs 10000, a
        // service stuck at one checkpoint is given up at the first poll after 10 s, if 3 s have
        // also passed since its last progress. The DWORD difference is widened to int64_t, so a
        // negative timeoutMs leaves only the wait-hint test.
        if (now - lastProgress > status.dwWaitHint && int64_t{now - start} > int64_t{timeoutMs}) {
            // The state from the latest query has not yet been tested by the loop condition, so it
            // may already say stopped.
            return status.dwCurrentState == SERVICE_STOPPED ? 0 : kStillRunning;
        }
    }
    return 0;
}

// The service's configuration in `buffer`: 0 or the query's error (122 when it does not fit).
struct ConfigBuffer {
    // The alignment lets config() read the struct's fields from the byte array.
    alignas(QUERY_SERVICE_CONFIGW) BYTE bytes[kConfigBufferBytes];
    const QUERY_SERVICE_CONFIGW* config() const { return reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(bytes); }
};
jint queryConfig(SC_HANDLE service, ConfigBuffer& buffer) {
    DWORD needed = 0;
    // The needed size is not used; the caller only gets success or the error.
    return resultOf(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.bytes),
                                        sizeof buffer.bytes, &needed));
}

}  // namespace

FailureActions failureActions(bool restart, int delayMs, int count, int resetSeconds) {
    FailureActions result;
    const DWORD delay = static_cast<DWORD>(delayMs);
    // Example: restart, count 3, delay 60000 gives three RESTART actions and one NONE action, each
    // with 60000 ms, and cActions 4.
    if (restart && count > 0) {
        result.actions.assign(static_cast<size_t>(count), SC_ACTION{SC_ACTION_RESTART, delay});
        result.actions.push_back(SC_ACTION{SC_ACTION_NONE, delay});
    } else {
        // Restart with count 0 gives one RESTART action and cActions 1. Without restart the action
        // is still built, but cActions is 0, so no action is passed.
        result.actions.push_back(SC_ACTION{SC_ACTION_RESTART, delay});
    }
    result.record.dwResetPeriod = static_cast<DWORD>(resetSeconds);
    result.record.cActions = restart ? static_cast<DWORD>(result.actions.size()) : 0;
    // The record points into this object's own actions vector, so it is only usable while that
    // vector's buffer is.
    result.record.lpsaActions = result.actions.data();
    return result;
}

std::wstring serviceBinary(const wchar_t* database, const wchar_t* name) {
    std::wstring path;
    const jint result =
        onService(database, name, SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, [&](SC_HANDLE service) -> jint {
            ConfigBuffer buffer;
            const jint queried = queryConfig(service, buffer);
            // A null binary path still counts as success and leaves the path empty.
            if (queried == 0 && buffer.config()->lpBinaryPathName) path = buffer.config()->lpBinaryPathName;
            return queried;
        });
    // A failure comes back as a space followed by the error number, e.g. " 5000" when the manager
    // does not open, so it can't be mistaken for a path.
    return result == 0 ? path : L" " + std::to_wstring(result);
}

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_installService0(
    JNIEnv* env, jclass, jstring serviceName, jstring displayName, jstring binaryPath) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    if (!name) return ERROR_INVALID_PARAMETER;
    const JavaStringCopy display = copyJavaString(env, displayName);
    const JavaStringCopy binary = copyJavaString(env, binaryPath);
    // Opened directly rather than through onService, because the service does not exist yet.
    OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return kManagerNotOpened;
    OwnedService service(CreateServiceW(manager.get(), name.get(), display.get(), SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                        binary.get(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return service ? 0 : lastError();
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_changeServiceConfig0(
    JNIEnv* env, jclass, jstring serviceName, jstring displayName, jstring binaryPath, jint serviceType,
    jint startType, jstring dependencies, jstring account, jstring password, jstring description) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    // The dependency list is checked before anything is opened, so a list that is too long fails
    // with 87 and leaves the manager untouched.
    const JavaStringCopy dependencyText = copyJavaString(env, dependencies);
    const std::optional<std::wstring> dependencyNames = dependencyList(dependencyText.get());
    if (!dependencyNames) return ERROR_INVALID_PARAMETER;
    const JavaStringCopy display = copyJavaString(env, displayName);
    const JavaStringCopy binary = copyJavaString(env, binaryPath);
    const JavaStringCopy accountName = copyJavaString(env, account);
    const JavaStringCopy passwordText = copyJavaString(env, password);
    const JavaStringCopy descriptionText = copyJavaString(env, description);
    return onService(nullptr, name.get(), SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS, [&](SC_HANDLE service) -> jint {
        // Null binary, account, password and display name, together with SERVICE_NO_CHANGE for
        // error control and null load-order group and tag, leave those settings as they are.
        if (!ChangeServiceConfigW(service, static_cast<DWORD>(serviceType), static_cast<DWORD>(startType),
                                  SERVICE_NO_CHANGE, binary.get(), nullptr, nullptr, dependencyNames->c_str(),
                                  mappedAccount(accountName.get()), passwordText.get(), display.get())) {
            return lastError();
        }
        if (descriptionText) {
            SERVICE_DESCRIPTIONW text{descriptionText.get()};
            // The description call's result is ignored; the native reports success once the main
            // configuration has changed.
            ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &text);
        }
        return 0;
    });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setRestartServiceConfig0(
    JNIEnv* env, jclass, jstring serviceName, jboolean restart, jint delayMs, jint count, jint resetSeconds) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    // Counts outside 0 to kMaxRestartCount are rejected before any lookup or handle.
    if (count < 0 || count > kMaxRestartCount) return ERROR_INVALID_PARAMETER;
    using ChangeConfig2Fn = BOOL(WINAPI*)(SC_HANDLE, DWORD, LPVOID);
    auto changeConfig2 =
        (ChangeConfig2Fn)(void*)GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "ChangeServiceConfig2W");
    // A missing ChangeServiceConfig2W entry point ends the call with ERROR_INVALID_FUNCTION before
    // the manager is opened.
    if (!changeConfig2) return ERROR_INVALID_FUNCTION;
    FailureActions actions = failureActions(restart, delayMs, count, resetSeconds);
    // SERVICE_START is requested along with SERVICE_CHANGE_CONFIG because the manager requires it
    // for setting restart actions.
    return onService(nullptr, name.get(), SC_MANAGER_ALL_ACCESS, SERVICE_CHANGE_CONFIG | SERVICE_START,
                     [&](SC_HANDLE service) -> jint {
                         return resultOf(changeConfig2(service, SERVICE_CONFIG_FAILURE_ACTIONS, &actions.record));
                     });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setDelayedAutoStart0(
    JNIEnv* env, jclass, jstring serviceName, jboolean delayed) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    return onService(nullptr, name.get(), SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS, [&](SC_HANDLE service) -> jint {
        SERVICE_DELAYED_AUTO_START_INFO info{delayed ? TRUE : FALSE};
        return resultOf(ChangeServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info));
    });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_stopService0(
    JNIEnv* env, jclass, jstring serviceName, jint timeoutMs) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    return onService(nullptr, name.get(), SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS,
                     [&](SC_HANDLE service) -> jint {
                         SERVICE_STATUS status{};
                         // If the stop request itself fails, for example because the service is
                         // not running, its error is returned without waiting.
                         if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return lastError();
                         return waitUntilStopped(service, timeoutMs);
                     });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_startService0(
    JNIEnv* env, jclass, jstring serviceName, jobjectArray arguments) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    std::vector<JavaStringCopy> copies;
    std::vector<const wchar_t*> argv;
    // A null arguments array means no arguments, and StartServiceW then gets a null vector.
    const jsize count = arguments ? env->GetArrayLength(arguments) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(arguments, i));
        copies.push_back(copyJavaString(env, element));
        if (element) env->DeleteLocalRef(element);
        // A null or uncopyable element ends the call with 87 before the manager is opened.
        if (!copies.back()) return ERROR_INVALID_PARAMETER;
        argv.push_back(copies.back().get());
    }
    return onService(nullptr, name.get(), SC_MANAGER_CONNECT, SERVICE_START, [&](SC_HANDLE service) -> jint {
        return resultOf(StartServiceW(service, static_cast<DWORD>(argv.size()), argv.empty() ? nullptr : argv.data()));
    });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_uninstallService0(
    JNIEnv* env, jclass, jstring serviceName) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    // Only DELETE access on the service is needed for the deletion.
    return onService(nullptr, name.get(), SC_MANAGER_ALL_ACCESS, DELETE,
                     [](SC_HANDLE service) { return resultOf(DeleteService(service)); });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_queryStatus0(
    JNIEnv* env, jclass, jstring serviceName) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    return onService(nullptr, name.get(), SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, [](SC_HANDLE service) -> jint {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) return lastError();
        // Service states run from 1 to 7, so they come back as -1 to -7, apart from 0 and from
        // error codes.
        return -static_cast<jint>(status.dwCurrentState);
    });
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getStartType0(
    JNIEnv* env, jclass, jstring serviceName) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    return onService(nullptr, name.get(), SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, [](SC_HANDLE service) -> jint {
        ConfigBuffer buffer;
        const jint queried = queryConfig(service, buffer);
        // The start type is negated in the same way as the state in queryStatus0.
        return queried != 0 ? queried : -static_cast<jint>(buffer.config()->dwStartType);
    });
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getServiceBinary0(
    JNIEnv* env, jclass, jstring serviceName) {
    const JavaStringCopy name = copyJavaString(env, serviceName);
    // Errors arrive as the text from serviceBinary, not as a null string.
    return newJavaString(env, serviceBinary(nullptr, name.get()).c_str());
}

}  // extern "C"
