#include "folder_info_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSpecialFolder0(JNIEnv*, jclass, jint, jboolean) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getPathFromRegistry0(JNIEnv*, jclass, jstring) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getWindowsDirectory0(JNIEnv*, jclass) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSystemDirectory0(JNIEnv*, jclass) { return nullptr; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getDriveType0(JNIEnv*, jclass, jstring) { return -1; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getShortPathName0(JNIEnv*, jclass, jstring) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getUniversalPathName0(JNIEnv*, jclass, jstring) { return nullptr; }

}  // extern "C"
