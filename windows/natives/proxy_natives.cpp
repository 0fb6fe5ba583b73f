#include "proxy_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getIEConfig0(JNIEnv*, jclass, jobjectArray) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getDefaultConfig0(JNIEnv*, jclass, jobjectArray) { return -1; }
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getAutoProxyConfig0(JNIEnv*, jclass, jobjectArray, jstring, jstring, jint, jint, jboolean) { return 0; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_loadFunctions0(JNIEnv*, jclass) { return JNI_FALSE; }

}  // extern "C"
