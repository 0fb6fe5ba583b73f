// The natives of the Java class ShellLink.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_createWide0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_changeNotify0(JNIEnv*, jclass, jbyteArray, jbyteArray);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0(JNIEnv*, jclass, jstring, jbyteArray, jbyteArray, jbyteArray, jbyteArray, jboolean, jbyteArray);

}  // extern "C"
