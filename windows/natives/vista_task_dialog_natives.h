// The natives of the Java class VistaTaskDialog.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_show0(JNIEnv*, jclass, jlong, jstring, jstring, jstring, jint, jint, jint, jstring, jobjectArray, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_init0(JNIEnv*, jclass);

}  // extern "C"
