// The natives of the Java class Win32Services, and the pieces of their work that stand on their own.
#pragma once

#include <windows.h>

#include <winsvc.h>

#include <jni.h>

#include <string>
#include <vector>

// The failure actions of a service: the record for ChangeServiceConfig2W, whose actions point into
// `actions`. The record's action count may be 0 while one action is present (that deletes the reset
// period and every action). Moved, never copied, so the pointer stays valid.
struct FailureActions {
    std::vector<SC_ACTION> actions;
    SERVICE_FAILURE_ACTIONSW record{};

    FailureActions() = default;
    FailureActions(FailureActions&&) = default;
    FailureActions(const FailureActions&) = delete;
    FailureActions& operator=(const FailureActions&) = delete;
};

// With `restart` and a positive `count`: `count` restarts after `delayMs` each, then none, within
// `resetSeconds`. Otherwise one restart action, counted only with `restart` (restart without limit).
// The count is not negative and at most kMaxRestartCount (the natives refuse others: the bound keeps
// the record small, far above any restart count a service is given).
inline constexpr int kMaxRestartCount = 8192;
FailureActions failureActions(bool restart, int delayMs, int count, int resetSeconds);

// The binary path of the service `name` in the manager's `database` (null: the active one, as the
// natives use), or the error form: a space and the decimal code (" 5000" when the manager cannot be
// opened, " 87" for a null name).
std::wstring serviceBinary(const wchar_t* database, const wchar_t* name);

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_installService0(JNIEnv*, jclass, jstring, jstring, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_changeServiceConfig0(JNIEnv*, jclass, jstring, jstring, jstring, jint, jint, jstring, jstring, jstring, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setRestartServiceConfig0(JNIEnv*, jclass, jstring, jboolean, jint, jint, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setDelayedAutoStart0(JNIEnv*, jclass, jstring, jboolean);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_stopService0(JNIEnv*, jclass, jstring, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_startService0(JNIEnv*, jclass, jstring, jobjectArray);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_uninstallService0(JNIEnv*, jclass, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_queryStatus0(JNIEnv*, jclass, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getStartType0(JNIEnv*, jclass, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getServiceBinary0(JNIEnv*, jclass, jstring);

}  // extern "C"
