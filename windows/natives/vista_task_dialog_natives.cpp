#include "vista_task_dialog_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_show0(JNIEnv*, jclass, jlong, jstring, jstring, jstring, jint, jint, jint, jstring, jobjectArray, jint) { return -1; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_init0(JNIEnv*, jclass) {}

}  // extern "C"
