// The natives of the Java class FolderInfo.
#pragma once

#include <jni.h>

// Names the library that SHGetFolderPathW is bound from, before the first folder call of the process
// (tests name a missing one).
void setFolderPathLibraryForTesting(const wchar_t* library);

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSpecialFolder0(JNIEnv*, jclass, jint, jboolean);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getPathFromRegistry0(JNIEnv*, jclass, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getWindowsDirectory0(JNIEnv*, jclass);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSystemDirectory0(JNIEnv*, jclass);
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getDriveType0(JNIEnv*, jclass, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getShortPathName0(JNIEnv*, jclass, jstring);
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getUniversalPathName0(JNIEnv*, jclass, jstring);

}  // extern "C"
