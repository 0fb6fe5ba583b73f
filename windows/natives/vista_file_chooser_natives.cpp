#include "vista_file_chooser_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_initialize0(JNIEnv*, jclass) {}
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_displayDialog0(JNIEnv*, jclass, jlong, jstring, jstring, jstring, jstring, jint, jint, jboolean, jstring, jobjectArray, jobjectArray, jint, jobjectArray, jbooleanArray) { return nullptr; }

}  // extern "C"
