// The natives of the Java class Win32Proxy: the proxy settings Windows knows, through WinHTTP, which is
// bound by name once per process. Answers go into the slots of a String[] the caller passes.
#pragma once

#include <jni.h>

// Forgets the WinHTTP binding so that the next call binds `libraryName` instead (tests: a library that
// does not exist stands for a system without WinHTTP).
void rebindWinHttpForTests(const wchar_t* libraryName);

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getIEConfig0(JNIEnv*, jclass, jobjectArray);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getDefaultConfig0(JNIEnv*, jclass, jobjectArray);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getAutoProxyConfig0(JNIEnv*, jclass, jobjectArray, jstring, jstring, jint, jint, jboolean);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_loadFunctions0(JNIEnv*, jclass);

}  // extern "C"
