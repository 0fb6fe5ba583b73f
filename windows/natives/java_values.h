// Java values in and out of the natives: string copies, new strings and string arrays, runtime objects.
// None of them leaves a Java exception pending: a failed JNI call is cleared and gives null.
#pragma once

#include <jni.h>

#include <memory>
#include <span>
#include <string_view>

// A Java string's characters as a NUL-terminated UTF-16 copy, cut at an embedded NUL; null for a null
// string (and when the VM cannot lend the characters).
using JavaStringCopy = std::unique_ptr<wchar_t[]>;
JavaStringCopy copyJavaString(JNIEnv* env, jstring text);
// A Java string argument copied into `copy`; false when the VM could not lend a string that is there
// (a null string copies as null and is no failure).
bool copyJavaArgument(JNIEnv* env, jstring text, JavaStringCopy& copy);

// The bytes of a Java byte[] up to its first zero byte, in a buffer that is always terminated (an array
// that lacks its final zero is never read past its end); null for a null array.
using JavaBytesCopy = std::unique_ptr<char[]>;
JavaBytesCopy copyJavaBytes(JNIEnv* env, jbyteArray bytes);
// The UTF-16LE text that a Java byte[] holds, up to its first zero character, terminated; a last odd
// byte is no character and is left out. Null for a null array.
JavaStringCopy copyJavaUtf16Bytes(JNIEnv* env, jbyteArray bytes);

// A Java string from UTF-16 text up to its first NUL, or from `length` characters; null on failure.
jstring newJavaString(JNIEnv* env, const wchar_t* text);
jstring newJavaString(JNIEnv* env, const wchar_t* text, size_t length);

// What a String[] does with a text whose Java string cannot be made.
enum class MissingString { LeftOut, NoArray };

// A String[] of the texts in order; null when the array cannot be made. The array is made first and
// each element's local reference is deleted once it is stored, so any number of elements fits in the
// few local references a VM guarantees a native. Every String[] a native returns is made here.
jobjectArray newStringArray(JNIEnv* env, std::span<const std::wstring_view> texts, MissingString missing);
// The same for results whose empty texts stand for no value: those elements, and those whose string
// cannot be made, stay null.
jobjectArray newStringArrayEmptyAsNull(JNIEnv* env, std::span<const std::wstring_view> texts);

// A new object of a runtime class through its constructor with one argument; null when the class or
// constructor is missing or the construction fails.
jobject newObjectWithInt(JNIEnv* env, const char* className, jint value);
jobject newObjectWithString(JNIEnv* env, const char* className, jstring value);
