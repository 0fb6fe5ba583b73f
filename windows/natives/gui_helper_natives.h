// The natives of the Java class WinGuiHelper.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getPeer0(JNIEnv*, jclass, jobject, jclass);
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getHwnd0(JNIEnv*, jclass, jobject, jobject);

}  // extern "C"

// Forgets the cached field and method identifiers, as a new process would start without them; their
// VM ends with each test.
void forgetGuiHelperIdentifiersForTesting();
