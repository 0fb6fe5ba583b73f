#include "acl_handling_natives.h"

// Not built yet: each native returns its failure value.

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ACLHandling_addACE(JNIEnv*, jclass, jstring, jboolean, jboolean, jboolean, jboolean, jboolean, jint, jstring) { return JNI_FALSE; }

}  // extern "C"
