// The natives of the Java class Win32CommunicationBackend: a local named pipe carrying blocks of bytes,
// each a signed 32-bit little-endian length followed by that many bytes, between two Java processes.
#pragma once

#include <windows.h>

#include <jni.h>

// How long the two connection loops wait before they give up. The defaults are the product's; tests
// make them short.
struct PipeConnectionTiming {
    // Server end: a failed wait for a client is retried after this pause, up to this many attempts.
    DWORD serverRetryPauseMs = 500;
    int serverAttempts = 601;
    // Client end: the first wait for a free pipe, then per failed open a pause and a shorter wait; it
    // gives up when more than `clientFailuresTolerated` opens failed.
    DWORD clientFirstWaitMs = 300000;
    DWORD clientRetryPauseMs = 500;
    DWORD clientRetryWaitMs = 1000;
    int clientFailuresTolerated = 200;
};
PipeConnectionTiming pipeConnectionTiming();
void setPipeConnectionTiming(const PipeConnectionTiming& timing);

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
