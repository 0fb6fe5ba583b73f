#include "handle_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_list0(JNIEnv*, jclass) { return nullptr; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_close0(JNIEnv*, jclass, jint) { return JNI_FALSE; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_getDeviceName0(JNIEnv*, jclass, jstring) { return nullptr; }

}  // extern "C"
