// The natives of the Java class FileVersion.
#pragma once

#include <jni.h>

// Names the library that the version functions are bound from, before the first comparison of the
// process (tests name a missing one).
void setVersionLibraryForTesting(const wchar_t* library);

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FileVersion_compare0(JNIEnv*, jclass, jstring, jstring);

}  // extern "C"
