// The natives of the Java class ShellLink.
#pragma once

#include <windows.h>

#include <jni.h>

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_createWide0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jstring, jint);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_changeNotify0(JNIEnv*, jclass, jbyteArray, jbyteArray);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(JNIEnv*, jclass);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0(JNIEnv*, jclass, jstring, jbyteArray, jbyteArray, jbyteArray, jbyteArray, jboolean, jbyteArray);

}  // extern "C"

// Called just before a link is saved (null: nothing is called) with the data flags the native read from
// the link and wrote back (both 0 when it was not asked to mark the link). Tests see the run-as flag
// there: the shell may take flags that it never writes into the file.
using LinkSaveObserver = void (*)(DWORD flagsRead, DWORD flagsWritten);
void setLinkSaveObserverForTesting(LinkSaveObserver observer);
