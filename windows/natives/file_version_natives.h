// The natives of the Java class FileVersion.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FileVersion_compare0(JNIEnv*, jclass, jstring, jstring);

}  // extern "C"
