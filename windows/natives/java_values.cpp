#include "java_values.h"

#include "owned_handles.h"

#include <cwchar>

JavaStringCopy copyJavaString(JNIEnv* env, jstring text) {
    if (!text) return nullptr;
    const jsize length = env->GetStringLength(text);
    OwnedStringChars chars(env, text);
    if (!chars) {
        env->ExceptionClear();
        return nullptr;
    }
    JavaStringCopy copy(new wchar_t[static_cast<size_t>(length) + 1]);
    jsize i = 0;
    for (; i < length && chars.get()[i] != 0; ++i) copy[i] = static_cast<wchar_t>(chars.get()[i]);
    copy[i] = L'\0';
    return copy;
}

jstring newJavaString(JNIEnv* env, const wchar_t* text, size_t length) {
    jstring string = env->NewString(reinterpret_cast<const jchar*>(text), static_cast<jsize>(length));
    if (!string) env->ExceptionClear();
    return string;
}

jstring newJavaString(JNIEnv* env, const wchar_t* text) { return newJavaString(env, text, std::wcslen(text)); }

jobjectArray newStringArray(JNIEnv* env, const std::vector<jstring>& strings) {
    jobjectArray array = nullptr;
    if (jclass stringClass = env->FindClass("java/lang/String")) {
        jsize count = 0;
        for (jstring s : strings) count += s ? 1 : 0;
        array = env->NewObjectArray(count, stringClass, nullptr);
        env->DeleteLocalRef(stringClass);
    }
    if (!array) env->ExceptionClear();
    jsize at = 0;
    for (jstring s : strings) {
        if (!s) continue;
        if (array) env->SetObjectArrayElement(array, at++, s);
        env->DeleteLocalRef(s);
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
