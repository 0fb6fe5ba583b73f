// The natives of the Java class Win32Handle.
#pragma once

#include <windows.h>

#include <jni.h>

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_list0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_close0(JNIEnv*, jclass, jint);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_getDeviceName0(JNIEnv*, jclass, jstring);

}  // extern "C"

// The object query (ntdll's NtQueryObject) that list0 asks for the type and name of each handle; null
// gives ntdll's own back. Tests wrap it to see which names are asked for.
using ObjectQueryFunction = LONG(NTAPI*)(HANDLE object, ULONG informationClass, void* buffer, ULONG size, ULONG* needed);
void setObjectQueryForTesting(ObjectQueryFunction query);
