#include "user_info_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_isMemberOfGroup0(JNIEnv*, jclass, jint) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_executeElevated0(JNIEnv*, jclass, jstring, jstring, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getElevationType0(JNIEnv*, jclass) { return -1; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_addUser0(JNIEnv*, jclass, jstring, jstring, jstring, jstring, jstring, jboolean, jboolean) { return nullptr; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteUser0(JNIEnv*, jclass, jstring, jstring) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_deleteLocalGroup0(JNIEnv*, jclass, jstring, jstring) { return -1; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getAccountName0(JNIEnv*, jclass, jstring, jboolean) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserProfileDirectory0(JNIEnv*, jclass, jstring, jstring) { return nullptr; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_getUserSid0(JNIEnv*, jclass) { return nullptr; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32UserInfo_setLsaAccountRight0(JNIEnv*, jclass, jstring, jstring, jboolean) { return JNI_FALSE; }

}  // extern "C"
