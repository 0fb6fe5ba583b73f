// The natives of the Java class ObjectPicker.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ObjectPicker_show0(JNIEnv*, jclass, jboolean, jboolean, jboolean, jboolean, jboolean);

}  // extern "C"
