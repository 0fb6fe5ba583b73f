#include "registry_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_keyExists0(JNIEnv*, jclass, jint, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_createKey0(JNIEnv*, jclass, jint, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_getValue0(JNIEnv*, jclass, jint, jstring, jstring, jint) { return nullptr; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_setValue0(JNIEnv*, jclass, jint, jstring, jstring, jobject, jint, jint) { return JNI_FALSE; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteValue0(JNIEnv*, jclass, jint, jstring, jstring, jint) {}
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteKey0(JNIEnv*, jclass, jint, jstring, jboolean, jint) {}
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_saveKey0(JNIEnv*, jclass, jint, jstring, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_restoreKey0(JNIEnv*, jclass, jint, jstring, jstring, jint) { return JNI_FALSE; }
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumSubKeys0(JNIEnv*, jclass, jint, jstring, jint) { return nullptr; }
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumValues0(JNIEnv*, jclass, jint, jstring, jint) { return nullptr; }
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_changeNotifyAssociations0(JNIEnv*, jclass) {}

}  // extern "C"
