// The natives of the Java class ACLHandling.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ACLHandling_addACE(JNIEnv*, jclass, jstring, jboolean, jboolean, jboolean, jboolean, jboolean, jint, jstring);

}  // extern "C"
