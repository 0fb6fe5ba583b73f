// The natives of the Java class Win32Handle.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_list0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_close0(JNIEnv*, jclass, jint);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_getDeviceName0(JNIEnv*, jclass, jstring);

}  // extern "C"
