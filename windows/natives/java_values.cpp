/*
 * Converts values between Java and the natives. Java strings and byte arrays are copied into
 * owned, NUL-terminated wide or narrow buffers, and native text is turned into Java strings,
 * String arrays and objects built with a one-argument constructor. Each JNI failure is cleared
 * where it happens, so callers get null and never a pending exception. String arrays are made at
 * full length first and filled one element at a time. When elements are left out, the filled front
 * part is copied into a shorter array.
 */
#include "java_values.h"

#include "owned_handles.h"

#include <cwchar>
#include <limits>

JavaStringCopy copyJavaString(JNIEnv* env, jstring text) {
    if (!text) return nullptr;
    // The length is read before the characters are borrowed and sizes the copy, which has one slot
    // more so the terminator always fits.
    const jsize length = env->GetStringLength(text);
    OwnedStringChars chars(env, text);
    if (!chars) {
        env->ExceptionClear();
        return nullptr;
    }
    JavaStringCopy copy(new wchar_t[static_cast<size_t>(length) + 1]);
    jsize i = 0;
    // Stops at an embedded NUL. For example, the four characters "ab\0c" copy as "ab".
    for (; i < length && chars.get()[i] != 0; ++i) copy[i] = static_cast<wchar_t>(chars.get()[i]);
    copy[i] = L'\0';
    return copy;
}

bool copyJavaArgument(JNIEnv* env, jstring text, JavaStringCopy& copy) {
    copy = copyJavaString(env, text);
    // False only when a string was given but could not be copied. A null string leaves `copy` null
    // and counts as success.
    return !text || copy;
}

JavaBytesCopy copyJavaBytes(JNIEnv* env, jbyteArray bytes) {
    if (!bytes) return nullptr;
    const size_t length = static_cast<size_t>(env->GetArrayLength(bytes));
    JavaBytesCopy copy(new char[length + 1]);
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(length), reinterpret_cast<jbyte*>(copy.get()));
    copy[length] = '\0';
    return copy;
}

JavaStringCopy copyJavaUtf16Bytes(JNIEnv* env, jbyteArray bytes) {
    if (!bytes) return nullptr;
    // Whole characters only. For example, 5 bytes give 2 characters, and the fifth byte is never
    // read.
    const size_t characters = static_cast<size_t>(env->GetArrayLength(bytes)) / sizeof(wchar_t);
    JavaStringCopy copy(new wchar_t[characters + 1]);
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(characters * sizeof(wchar_t)), reinterpret_cast<jbyte*>(copy.get()));
    copy[characters] = L'\0';
    return copy;
}

jstring newJavaString(JNIEnv* env, const wchar_t* text, size_t length) {
    // wchar_t is 16 bits on Windows, so the UTF-16 units pass to NewString as jchar unchanged, and
    // `length` counts characters, not bytes.
    jstring string = env->NewString(reinterpret_cast<const jchar*>(text), static_cast<jsize>(length));
    if (!string) env->ExceptionClear();
    return string;
}

jstring newJavaString(JNIEnv* env, const wchar_t* text) { return newJavaString(env, text, std::wcslen(text)); }

namespace {

// A String[] of `count` null elements; null (nothing pending) when it cannot be made.
jobjectArray newEmptyStringArray(JNIEnv* env, size_t count) {
    // A count that jsize cannot hold gives null without calling JNI, so nothing is left pending.
    if (count > static_cast<size_t>(std::numeric_limits<jsize>::max())) return nullptr;
    jobjectArray array = nullptr;
    if (jclass stringClass = env->FindClass("java/lang/String")) {
        array = env->NewObjectArray(static_cast<jsize>(count), stringClass, nullptr);
        env->DeleteLocalRef(stringClass);
    }
    if (!array) env->ExceptionClear();
    return array;
}

// The first `count` elements of `array` in a new array of that length; `array` is released.
jobjectArray firstElements(JNIEnv* env, jobjectArray array, jsize count) {
    jobjectArray shorter = newEmptyStringArray(env, static_cast<size_t>(count));
    for (jsize i = 0; shorter && i < count; ++i) {
        jobject element = env->GetObjectArrayElement(array, i);
        env->SetObjectArrayElement(shorter, i, element);
        env->DeleteLocalRef(element);
    }
    // `array` is released even when the shorter array could not be made. In that case null is
    // returned.
    env->DeleteLocalRef(array);
    return shorter;
}

}  // namespace

jobjectArray newStringArray(JNIEnv* env, std::span<const std::wstring_view> texts, MissingString missing) {
    jobjectArray array = newEmptyStringArray(env, texts.size());
    if (!array) return nullptr;
    jsize stored = 0;
    for (std::wstring_view text : texts) {
        jstring element = newJavaString(env, text.data(), text.size());
        if (!element) {
            // `stored` does not advance, so later strings move forward. For example, if the second
            // of three texts fails, two are stored, and firstElements copies them into an array of
            // length 2.
            if (missing == MissingString::LeftOut) continue;
            env->DeleteLocalRef(array);
            return nullptr;
        }
        env->SetObjectArrayElement(array, stored++, element);
        env->DeleteLocalRef(element);
    }
    return static_cast<size_t>(stored) == texts.size() ? array : firstElements(env, array, stored);
}

jobjectArray newStringArrayEmptyAsNull(JNIEnv* env, std::span<const std::wstring_view> texts) {
    jobjectArray array = newEmptyStringArray(env, texts.size());
    jsize index = 0;
    for (std::wstring_view text : texts) {
        // A failed array makes the whole result null.
        if (!array) break;
        if (jstring element = text.empty() ? nullptr : newJavaString(env, text.data(), text.size())) {
            env->SetObjectArrayElement(array, index, element);
            env->DeleteLocalRef(element);
        }
        // Advances for skipped elements too, so each element stays at the same index as its text.
        ++index;
    }
    return array;
}

namespace {

template <typename Argument>
jobject newObjectWith(JNIEnv* env, const char* className, const char* constructor, Argument value) {
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        return nullptr;
    }
    jobject object = nullptr;
    if (jmethodID init = env->GetMethodID(cls, "<init>", constructor)) object = env->NewObject(cls, init, value);
    // Catches a missing constructor from GetMethodID as well as an exception thrown by the
    // constructor. Any object made so far is dropped.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        if (object) env->DeleteLocalRef(object);
        object = nullptr;
    }
    env->DeleteLocalRef(cls);
    return object;
}

}  // namespace

jobject newObjectWithInt(JNIEnv* env, const char* className, jint value) {
    return newObjectWith(env, className, "(I)V", value);
}

jobject newObjectWithString(JNIEnv* env, const char* className, jstring value) {
    return newObjectWith(env, className, "(Ljava/lang/String;)V", value);
}
