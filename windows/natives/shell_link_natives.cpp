#include "shell_link_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_createWide0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_changeNotify0(JNIEnv*, jclass, jbyteArray, jbyteArray) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(JNIEnv*, jclass) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(JNIEnv*, jclass) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0(JNIEnv*, jclass, jstring, jbyteArray, jbyteArray, jbyteArray, jbyteArray, jboolean, jbyteArray) { return JNI_FALSE; }

}  // extern "C"
