// The natives of the Java class Win32Services.
#pragma once

#include <jni.h>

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
