#include "misc_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_reboot0(JNIEnv*, jclass) {}
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getRunningModules0(JNIEnv*, jclass, jboolean) { return nullptr; }
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getEnvVarPairs0(JNIEnv*, jclass) { return nullptr; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_broadcastSettingChange0(JNIEnv*, jclass) {}
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPhysicalMemory0(JNIEnv*, jclass) { return 0; }
JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getFreeDiskSpace0(JNIEnv*, jclass, jstring) { return 0; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_moveWithDelayUntilReboot0(JNIEnv*, jclass, jstring, jstring) { return JNI_FALSE; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_toFront0(JNIEnv*, jclass) {}
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_terminateProcesses0(JNIEnv*, jclass, jintArray, jboolean, jint) { return -1; }
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getWindowTitle0(JNIEnv*, jclass, jint) { return nullptr; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_setForegroundWindow0(JNIEnv*, jclass, jlong) {}
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getTopLevelWindows0(JNIEnv*, jclass, jclass, jint) { return nullptr; }
JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Misc_getPidFromHandle0(JNIEnv*, jclass, jlong) { return -1; }

}  // extern "C"
