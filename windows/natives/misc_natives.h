// The natives of the Java class Misc.
#pragma once

#include <jni.h>

extern "C" {

// Declares the JNI entry points that the Java class Misc binds to by name, together with a test
// hook that sets how many process ids the running-programs listing asks for first.
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_reboot0(JNIEnv*, jclass);
// The jboolean turns off the debug privilege for the listing. The result is null when no program
// is found.
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getRunningModules0(JNIEnv*, jclass, jboolean);
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getEnvVarPairs0(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_broadcastSettingChange0(JNIEnv*, jclass);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPhysicalMemory0(JNIEnv*, jclass);
// Returns -1 for a null directory or a failed query.
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getFreeDiskSpace0(JNIEnv*, jclass, jstring);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_moveWithDelayUntilReboot0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_toFront0(JNIEnv*, jclass);
// Returns 1 on success, 0 on failure. The gentle path can also return 2 when it could not open or
// wait for a process, and 3 on timeout.
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_terminateProcesses0(JNIEnv*, jclass, jintArray, jboolean, jint);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getWindowTitle0(JNIEnv*, jclass, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_setForegroundWindow0(JNIEnv*, jclass, jlong);
// The jclass is the info class whose (long, int, String, String) constructor describes each
// window.
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getTopLevelWindows0(JNIEnv*, jclass, jclass, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPidFromHandle0(JNIEnv*, jclass, jlong);

}  // extern "C"

#include <cstddef>

// How many process ids the running-programs list asks for first (tests make it small to see the
// list grow).
void setProcessIdCapacityForTesting(size_t ids);
