// The natives of the Java class Win32Proxy.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getIEConfig0(JNIEnv*, jclass, jobjectArray);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getDefaultConfig0(JNIEnv*, jclass, jobjectArray);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getAutoProxyConfig0(JNIEnv*, jclass, jobjectArray, jstring, jstring, jint, jint, jboolean);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_loadFunctions0(JNIEnv*, jclass);

}  // extern "C"
