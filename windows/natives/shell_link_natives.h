// The natives of the Java class ShellLink.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <jni.h>

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_createWide0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_changeNotify0(JNIEnv*, jclass, jbyteArray, jbyteArray);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0(JNIEnv*, jclass, jstring, jbyteArray, jbyteArray, jbyteArray, jbyteArray, jboolean, jbyteArray);

}  // extern "C"

// Called with the link object just before it is saved (null: nothing is called). Tests read the
// object's data flags there: the shell may keep flags that it never writes into the file.
using LinkSaveObserver = void (*)(IUnknown* link);
void setLinkSaveObserverForTesting(LinkSaveObserver observer);
