// The natives of the Java class VistaFileChooser.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

extern "C" {

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_initialize0(JNIEnv*, jclass);
JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_displayDialog0(JNIEnv*, jclass, jlong, jstring, jstring, jstring, jstring, jint, jint, jboolean, jstring, jobjectArray, jobjectArray, jint, jobjectArray, jbooleanArray);

}  // extern "C"

// One entry of the dialog's file type list: the text shown and its patterns (";"-separated).
struct FileTypeEntry {
    std::wstring name;
    std::wstring pattern;
};
// The file types of the two Java arrays in order; a name without a pattern at its index (the pattern
// array is null, shorter, or holds null there) and a null name are left out.
std::vector<FileTypeEntry> collectFileTypes(JNIEnv* env, jobjectArray names, jobjectArray patterns);

// The texts of a Java String[] in order (a null element as an empty text); none for a null array.
std::vector<std::wstring> javaStringArrayTexts(JNIEnv* env, jobjectArray array);

// The check-box states passed for `count` labels: missing ones (a null or shorter array) read as clear.
std::vector<jboolean> readCheckBoxStates(JNIEnv* env, jbooleanArray states, size_t count);
// Writes the states back into the Java array, never past its end; a null array takes nothing.
void writeCheckBoxStates(JNIEnv* env, jbooleanArray states, const std::vector<jboolean>& values);
