// The natives of the Java class VistaTaskDialog.
#pragma once

#include <windows.h>

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_show0(JNIEnv*, jclass, jlong, jstring, jstring, jstring, jint, jint, jint, jstring, jobjectArray, jint);
JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_init0(JNIEnv*, jclass);

}  // extern "C"

// The first custom button's identifier; the others follow in order.
inline constexpr int kFirstTaskDialogButton = 101;
// The result when the dialog ended without a custom button.
inline constexpr jint kNoTaskDialogButton = 1000;

// The dialog's flags: the caller's, the main icon as a handle, the positioning timer, and placement
// over an owner that is not minimised.
DWORD taskDialogFlags(jint flags, HWND owner);
// The result of show0 from the button that ended the dialog and the verification box: the custom
// button's position from 1, or kNoTaskDialogButton; negated when the box was checked.
jint taskDialogResult(int button, BOOL verificationChecked);
