// The natives of the Java class Win32Exec.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Exec_launch0(JNIEnv*, jclass, jstring, jstring);

}  // extern "C"
