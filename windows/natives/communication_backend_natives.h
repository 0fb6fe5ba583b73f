// The natives of the Java class Win32CommunicationBackend.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getInvalidHandle0(JNIEnv*, jclass);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_createListener0(JNIEnv*, jclass, jstring);
JNIEXPORT jbyteArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_readDataBlock0(JNIEnv*, jclass, jlong);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_writeDataBlock0(JNIEnv*, jclass, jlong, jbyteArray);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectClient0(JNIEnv*, jclass, jstring);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectNamedPipe0(JNIEnv*, jclass, jlong);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_disconnectNamedPipe0(JNIEnv*, jclass, jlong);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_closeHandle0(JNIEnv*, jclass, jlong);
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_isProcessAlive0(JNIEnv*, jclass, jint);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getCurrentProcessId0(JNIEnv*, jclass);

}  // extern "C"
