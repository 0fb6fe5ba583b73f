#include "file_version_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FileVersion_compare0(JNIEnv*, jclass, jstring, jstring) { return -1; }

}  // extern "C"
