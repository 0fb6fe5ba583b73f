#include "object_picker_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ObjectPicker_show0(JNIEnv*, jclass, jboolean, jboolean, jboolean, jboolean, jboolean) { return nullptr; }

}  // extern "C"
