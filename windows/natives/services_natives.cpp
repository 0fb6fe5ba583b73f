#include "services_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_installService0(JNIEnv*, jclass, jstring, jstring, jstring) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_changeServiceConfig0(JNIEnv*, jclass, jstring, jstring, jstring, jint, jint, jstring, jstring, jstring, jstring) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setRestartServiceConfig0(JNIEnv*, jclass, jstring, jboolean, jint, jint, jint) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_setDelayedAutoStart0(JNIEnv*, jclass, jstring, jboolean) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_stopService0(JNIEnv*, jclass, jstring, jint) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_startService0(JNIEnv*, jclass, jstring, jobjectArray) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_uninstallService0(JNIEnv*, jclass, jstring) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_queryStatus0(JNIEnv*, jclass, jstring) { return -1; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getStartType0(JNIEnv*, jclass, jstring) { return -1; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Services_getServiceBinary0(JNIEnv*, jclass, jstring) { return nullptr; }

}  // extern "C"
