#include "communication_backend_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getInvalidHandle0(JNIEnv*, jclass) { return 0; }
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_createListener0(JNIEnv*, jclass, jstring) { return 0; }
JNIEXPORT jbyteArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_readDataBlock0(JNIEnv*, jclass, jlong) { return nullptr; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_writeDataBlock0(JNIEnv*, jclass, jlong, jbyteArray) { return JNI_FALSE; }
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectClient0(JNIEnv*, jclass, jstring) { return 0; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectNamedPipe0(JNIEnv*, jclass, jlong) { return JNI_FALSE; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_disconnectNamedPipe0(JNIEnv*, jclass, jlong) {}
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_closeHandle0(JNIEnv*, jclass, jlong) {}
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_isProcessAlive0(JNIEnv*, jclass, jint) { return JNI_FALSE; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getCurrentProcessId0(JNIEnv*, jclass) { return -1; }

}  // extern "C"
