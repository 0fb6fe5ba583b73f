// The natives of the Java class Win32UserInfo.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_isMemberOfGroup0(JNIEnv*, jclass, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_executeElevated0(JNIEnv*, jclass, jstring, jstring, jstring, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getElevationType0(JNIEnv*, jclass);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_addUser0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jboolean);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteUser0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteLocalGroup0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getAccountName0(JNIEnv*, jclass, jstring, jboolean);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserProfileDirectory0(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserSid0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_setLsaAccountRight0(JNIEnv*, jclass, jstring, jstring, jboolean);

}  // extern "C"
