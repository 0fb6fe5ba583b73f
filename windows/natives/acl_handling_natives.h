// The natives of the Java class ACLHandling.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <jni.h>

// The function that writes an object's new DACL: SetNamedSecurityInfoW unless replaced (null restores it).
// Tests replace it to read the list that was built before anything is written.
using SetNamedSecurityInfoFunction = DWORD(WINAPI*)(wchar_t* objectName, SE_OBJECT_TYPE type,
                                                    SECURITY_INFORMATION information, PSID owner, PSID group,
                                                    PACL dacl, PACL sacl);
void setSecurityWriteForTesting(SetNamedSecurityInfoFunction write);

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ACLHandling_addACE(JNIEnv*, jclass, jstring, jboolean, jboolean, jboolean, jboolean, jboolean, jint, jstring);

}  // extern "C"
