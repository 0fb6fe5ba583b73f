#include "exec_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Exec_launch0(JNIEnv*, jclass, jstring, jstring) { return -1; }

}  // extern "C"
