// Java values in and out of the natives: string copies, new strings and string arrays, runtime objects.
// None of them leaves a Java exception pending: a failed JNI call is cleared and gives null.
#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

// A Java string's characters as a NUL-terminated UTF-16 copy, cut at an embedded NUL; null for a null
// string (and when the VM cannot lend the characters).
using JavaStringCopy = std::unique_ptr<wchar_t[]>;
JavaStringCopy copyJavaString(JNIEnv* env, jstring text);

// A Java string from UTF-16 text up to its first NUL, or from `length` characters; null on failure.
jstring newJavaString(JNIEnv* env, const wchar_t* text);
jstring newJavaString(JNIEnv* env, const wchar_t* text, size_t length);

// A String[] of the given strings in order (null entries are left out); the strings' local references
// are released. Null when the array cannot be made.
jobjectArray newStringArray(JNIEnv* env, const std::vector<jstring>& strings);

// A new object of a runtime class through its constructor with one argument; null when the class or
// constructor is missing or the construction fails.
jobject newObjectWithInt(JNIEnv* env, const char* className, jint value);
jobject newObjectWithString(JNIEnv* env, const char* className, jstring value);
