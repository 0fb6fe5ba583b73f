#include "gui_helper_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getPeer0(JNIEnv*, jclass, jobject, jclass) { return nullptr; }
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getHwnd0(JNIEnv*, jclass, jobject, jobject) { return 0; }

}  // extern "C"
