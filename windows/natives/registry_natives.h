// The natives of the Java class Registry.
#pragma once

#include <windows.h>

#include <jni.h>

// How the natives open an existing key: RegOpenKeyExW unless replaced (null puts it back). Tests
// replace it to see what a key that exists but refuses the access asked for does.
using RegistryKeyOpen = LONG(WINAPI*)(HKEY, const wchar_t*, DWORD, REGSAM, HKEY*);
void setRegistryKeyOpenForTesting(RegistryKeyOpen open);

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_keyExists0(JNIEnv*, jclass, jint, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_createKey0(JNIEnv*, jclass, jint, jstring, jint);
JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_getValue0(JNIEnv*, jclass, jint, jstring, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_setValue0(JNIEnv*, jclass, jint, jstring, jstring, jobject, jint, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteValue0(JNIEnv*, jclass, jint, jstring, jstring, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteKey0(JNIEnv*, jclass, jint, jstring, jboolean, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_saveKey0(JNIEnv*, jclass, jint, jstring, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_restoreKey0(JNIEnv*, jclass, jint, jstring, jstring, jint);
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumSubKeys0(JNIEnv*, jclass, jint, jstring, jint);
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumValues0(JNIEnv*, jclass, jint, jstring, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_changeNotifyAssociations0(JNIEnv*, jclass);

}  // extern "C"
